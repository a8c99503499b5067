#include "core/model/ItemChangeNotifier.h"

#include "core/model/ScriptDocument.h"
#include "core/model/ScriptItem.h"
#include "tests/support/TestDocument.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

using namespace ostrel;
using ostrel::test::TestDocument;

namespace {

// What the listeners heard, as "listener:id" in the order they heard it.
struct HeardLog {
    std::vector<std::wstring> heard;
    [[nodiscard]] ItemChangeNotifier::Listener listener(std::wstring name)
    {
        return [this, name = std::move(name)](long id) { heard.push_back(name + L":" + std::to_wstring(id)); };
    }
};

// A root with two children, the first with a child of its own.
struct NotifierTree {
    TestDocument doc;
    ItemChangeNotifier& changes = doc.getItemChanges();
    ScriptItem& root = doc.root();
    ScriptItem* a = root.addItem(std::make_unique<ScriptItem>(&doc));
    ScriptItem* a1 = a->addItem(std::make_unique<ScriptItem>(&doc));
    ScriptItem* b = root.addItem(std::make_unique<ScriptItem>(&doc));
    HeardLog log;
};

std::wstring heard(const wchar_t* name, const ScriptItem& item)
{
    return name + (L":" + std::to_wstring(item.getId()));
}

} // namespace

// A change reaches the listeners of the item that changed and of each ancestor (with its own id),
// in the order they registered there, and no listener of another item; nobody listening costs
// nothing.
TEST(ItemChangeNotifier, ListenersHearTheirItemAndItsAncestorsInOrder)
{
    NotifierTree tree;
    EXPECT_TRUE(tree.changes.empty());
    tree.a1->setModified(0);
    EXPECT_TRUE(tree.log.heard.empty());

    const auto first = tree.changes.listen(*tree.a1, tree.log.listener(L"first"));
    const auto second = tree.changes.listen(*tree.a1, tree.log.listener(L"second"));
    const auto parent = tree.changes.listen(*tree.a, tree.log.listener(L"parent"));
    const auto root = tree.changes.listen(tree.root, tree.log.listener(L"root"));
    const auto sibling = tree.changes.listen(*tree.b, tree.log.listener(L"sibling"));
    EXPECT_FALSE(tree.changes.empty());
    EXPECT_EQ(tree.changes.count(*tree.a1), 2u);
    EXPECT_EQ(tree.changes.count(*tree.b), 1u);

    tree.a1->setModified(0);
    EXPECT_EQ(tree.log.heard,
        (std::vector<std::wstring> { heard(L"first", *tree.a1), heard(L"second", *tree.a1), heard(L"parent", *tree.a),
            heard(L"root", tree.root) }));
    EXPECT_TRUE(first.isActive());
    EXPECT_TRUE(sibling.isActive());
}

// A registration ends with its subscription (reset, destroyed, or replaced by a move), and a
// moved subscription carries the registration along.
TEST(ItemChangeNotifier, EndingASubscriptionStopsItsListenerOnly)
{
    NotifierTree tree;
    auto kept = tree.changes.listen(*tree.a, tree.log.listener(L"kept"));
    auto reset = tree.changes.listen(*tree.a, tree.log.listener(L"reset"));
    std::optional<ItemChangeNotifier::Subscription> destroyed
        = tree.changes.listen(*tree.a, tree.log.listener(L"gone"));
    auto replaced = tree.changes.listen(*tree.a, tree.log.listener(L"replaced"));

    reset.reset();
    destroyed.reset();
    replaced = tree.changes.listen(*tree.b, tree.log.listener(L"onB"));
    ItemChangeNotifier::Subscription moved = std::move(kept);
    EXPECT_FALSE(reset.isActive());
    EXPECT_FALSE(kept.isActive());
    EXPECT_TRUE(moved.isActive());
    EXPECT_EQ(tree.changes.count(*tree.a), 1u);

    tree.a->setModified(0);
    EXPECT_EQ(tree.log.heard, std::vector<std::wstring> { heard(L"kept", *tree.a) });
    moved.reset();
    EXPECT_EQ(tree.changes.count(*tree.a), 0u);
}

// An item that dies or leaves for another document takes its registrations with it: a
// subscription that outlives it is inactive and harmless, and the item that may reuse its
// address starts with no listener. A subscription that outlives the document is harmless too.
TEST(ItemChangeNotifier, RegistrationsEndWithTheItemAndTheDocument)
{
    NotifierTree tree;
    auto ofA1 = tree.changes.listen(*tree.a1, tree.log.listener(L"a1"));
    auto ofA = tree.changes.listen(*tree.a, tree.log.listener(L"a"));
    std::unique_ptr<ScriptItem> removed = tree.root.removeItem(tree.a->getId());
    ASSERT_NE(removed, nullptr);
    EXPECT_TRUE(ofA1.isActive()) << "a removed item may come back: its listeners stay while it lives";
    tree.log.heard.clear();
    removed.reset();
    EXPECT_FALSE(ofA1.isActive());
    EXPECT_FALSE(ofA.isActive());
    EXPECT_TRUE(tree.changes.empty());
    ScriptItem* next = tree.root.addItem(std::make_unique<ScriptItem>(&tree.doc));
    next->setModified(0);
    EXPECT_TRUE(tree.log.heard.empty());
    ofA1.reset(); // after its item: nothing to do

    TestDocument other;
    auto ofB = tree.changes.listen(*tree.b, tree.log.listener(L"b"));
    std::unique_ptr<ScriptItem> leaving = tree.root.removeItem(tree.b->getId());
    leaving->setDocument(&other);
    EXPECT_FALSE(ofB.isActive());
    EXPECT_EQ(tree.changes.count(*leaving), 0u);
    leaving->setModified(0);
    EXPECT_TRUE(tree.log.heard.empty());

    auto document = std::make_unique<TestDocument>();
    auto outliving = document->getItemChanges().listen(document->root(), tree.log.listener(L"root"));
    document.reset();
    EXPECT_FALSE(outliving.isActive());
    outliving.reset();
}

// Listeners that change the registrations while a change is told: one ended by an earlier
// listener (or ending itself) is not called after that, one added then hears only the next
// change, and the item's registrations ended meanwhile (it died) are not called.
TEST(ItemChangeNotifier, RegistrationsChangedDuringAChangeTakeEffectAtOnce)
{
    NotifierTree tree;
    ItemChangeNotifier::Subscription victim;
    ItemChangeNotifier::Subscription self;
    std::vector<ItemChangeNotifier::Subscription> added;
    const auto killer = tree.changes.listen(*tree.a, [&](long) {
        tree.log.heard.emplace_back(L"killer");
        victim.reset();
    });
    victim = tree.changes.listen(*tree.a, tree.log.listener(L"victim"));
    self = tree.changes.listen(*tree.a, [&](long) {
        tree.log.heard.emplace_back(L"self");
        self.reset();
        added.push_back(tree.changes.listen(*tree.a, tree.log.listener(L"added")));
    });
    tree.changes.notify(*tree.a, 7);
    EXPECT_EQ(tree.log.heard, (std::vector<std::wstring> { L"killer", L"self" }));
    tree.log.heard.clear();
    tree.changes.notify(*tree.a, 7);
    EXPECT_EQ(tree.log.heard, (std::vector<std::wstring> { L"killer", L"added:7" }));

    tree.log.heard.clear();
    const auto forgetter = tree.changes.listen(*tree.b, [&](long) {
        tree.log.heard.emplace_back(L"forgetter");
        tree.changes.forget(*tree.b);
    });
    const auto afterForget = tree.changes.listen(*tree.b, tree.log.listener(L"after"));
    tree.changes.notify(*tree.b, 9);
    EXPECT_EQ(tree.log.heard, std::vector<std::wstring> { L"forgetter" });
    EXPECT_FALSE(afterForget.isActive());
}
