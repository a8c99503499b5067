#include "core/model/ScriptItem.h"

#include "core/model/ScriptDocument.h"
#include "core/model/ScriptIterator.h"
#include "base/Text.h"
#include "tests/support/TestDocument.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <set>
#include <thread>

using namespace ostrel;
using ostrel::test::TestDocument;

namespace {

// An item with one text property, which can follow a variable, and counts its destructions.
class TreeProbe : public ScriptItem, public Linkable {
    OSTREL_DECLARE_SERIAL(TreeProbe)
public:
    TreeProbe() { declare(); }
    explicit TreeProbe(ScriptDocument* document, std::atomic<int>* destroyed = nullptr)
        : ScriptItem(document)
        , m_destroyed(destroyed)
    {
        declare();
    }
    ~TreeProbe() override
    {
        if (m_destroyed)
            ++*m_destroyed;
    }
    bool linkTo(Variable&) override { return false; }
    using ScriptItem::addItem; // the protected form without linking, for the tests
    using ScriptItem::LinkVariables;

private:
    void declare()
    {
        static std::once_flag s_declared;
        std::call_once(s_declared, [this] {
            registerItemType(L"TreeProbe");
            registerProperty(L"TreeProbe", L"label", &TreeProbe::m_label);
        });
    }
    std::wstring m_label;
    std::atomic<int>* m_destroyed = nullptr;
};

// A plain item that cannot link.
class PlainProbe : public ScriptItem {
    OSTREL_DECLARE_SERIAL(PlainProbe)
public:
    PlainProbe() = default;
    explicit PlainProbe(ScriptDocument* document)
        : ScriptItem(document)
    {
    } // Subclasses extend the common fragments with the element helpers.
    [[nodiscard]] std::wstring toXml() const override { return ScriptItem::toXml() + toXmlElement(L"Kind", L"plain"); }
};

} // namespace

OSTREL_IMPLEMENT_SERIAL(TreeProbe, "TreeProbe", 1, &ScriptItem::s_runtimeClass)
OSTREL_IMPLEMENT_SERIAL(PlainProbe, "PlainProbe", 1, &ScriptItem::s_runtimeClass)

namespace {

std::vector<long> childIds(const ScriptItem& item)
{
    std::vector<long> ids;
    for (const auto& child : item.getSubItems())
        ids.push_back(child->getId());
    return ids;
}

// Records every firing of an item's signal as (firing item's id, argument). Slots run in no
// promised order (a parent's slot, connected first, fires before a later listener of the child),
// so sorted() compares what fired, not the order.
struct SignalLog {
    std::vector<std::pair<long, long>> fired;
    [[nodiscard]] std::vector<std::pair<long, long>> sorted() const
    {
        auto copy = fired;
        std::sort(copy.begin(), copy.end());
        return copy;
    }
    std::vector<boost::signals2::scoped_connection> connections;
    void watch(ScriptItem& item)
    {
        const long id = item.getId();
        connections.emplace_back(
            item.getModifiedSignal().connect([this, id](long arg) { fired.emplace_back(id, arg); }));
    }
};

// Runs the change on a thread of its own and waits for it.
void onAnotherThread(const std::function<void()>& change)
{
    std::thread worker(change);
    worker.join();
}

} // namespace

TEST(ScriptItem, AddAndInsertPlaceChildrenWhereAsked)
{
    TestDocument doc;
    ScriptItem& root = doc.root();
    ScriptItem* a = root.addItem(std::make_unique<TreeProbe>(&doc));
    ScriptItem* b = root.addItem(std::make_unique<TreeProbe>(&doc));
    ScriptItem* c = root.insertBefore(std::make_unique<TreeProbe>(&doc), b);
    ScriptItem* d = root.insertBefore(std::make_unique<TreeProbe>(&doc), nullptr); // null: last
    ScriptItem* e = root.insertAfter(std::make_unique<TreeProbe>(&doc), nullptr); // null: first
    ScriptItem* f = root.insertAfter(std::make_unique<TreeProbe>(&doc), c);
    TreeProbe stranger(&doc);
    ScriptItem* g = root.insertAfter(std::make_unique<TreeProbe>(&doc), &stranger); // not a child: last
    ScriptItem* h = root.insertBefore(std::make_unique<TreeProbe>(&doc), &stranger); // not a child: last

    EXPECT_EQ(childIds(root),
        (std::vector<long> {
            e->getId(), a->getId(), c->getId(), f->getId(), b->getId(), d->getId(), g->getId(), h->getId() }));
    for (const auto& child : root.getSubItems()) {
        EXPECT_EQ(child->getParent(), &root);
        EXPECT_EQ(child->getDocument(), &doc);
        EXPECT_EQ(child->depth(), 1);
    }
    ScriptItem* a1 = a->addItem(std::make_unique<TreeProbe>(&doc));
    EXPECT_EQ(a1->depth(), 2);
    EXPECT_TRUE(a1->findUp(root.getId()));
    EXPECT_FALSE(a1->findUp(a1->getId())); // starts at the parent
    EXPECT_EQ(root.findChild(c->getId()), 2u);
    EXPECT_FALSE(root.findChild(a1->getId()).has_value()); // grandchildren are not children
}

TEST(ScriptItem, AddingAnItemThatIsAlreadyAChildChangesNothing)
{
    TestDocument doc;
    ScriptItem* a = doc.root().addItem(std::make_unique<TreeProbe>(&doc));
    // A second owner of the same child: refused without adopting (or destroying) it twice.
    EXPECT_EQ(doc.root().addItem(std::unique_ptr<ScriptItem>(a)), a);
    EXPECT_EQ(doc.root().insertBefore(std::unique_ptr<ScriptItem>(a), nullptr), a);
    EXPECT_EQ(doc.root().insertAfter(std::unique_ptr<ScriptItem>(a), a), a);
    EXPECT_EQ(doc.root().getChildCount(), 1u);
    EXPECT_EQ(doc.root().addItem(nullptr), nullptr);
}

TEST(ScriptItem, RemoveUnlinksFromAnywhereAndHandsOwnershipBack)
{
    std::atomic<int> destroyed { 0 }; // outlives the document, whose items count on it as they go
    TestDocument doc;
    ScriptItem& root = doc.root();
    ScriptItem* a = root.addItem(std::make_unique<TreeProbe>(&doc, &destroyed));
    ScriptItem* a1 = a->addItem(std::make_unique<TreeProbe>(&doc, &destroyed));
    ScriptItem* b = root.addItem(std::make_unique<TreeProbe>(&doc, &destroyed));
    SignalLog signals;
    signals.watch(root);
    signals.watch(*a);

    std::unique_ptr<ScriptItem> removed = root.removeItem(a1->getId());
    ASSERT_EQ(removed.get(), a1);
    EXPECT_EQ(removed->getParent(), nullptr);
    EXPECT_EQ(a->getChildCount(), 0u);
    // The former parent fires with its own id, and the change climbs to the root.
    EXPECT_EQ(signals.sorted(),
        (std::vector<std::pair<long, long>> { { root.getId(), root.getId() }, { a->getId(), a->getId() } }));
    EXPECT_EQ(destroyed, 0); // removing does not destroy
    EXPECT_EQ(root.find(a1->getId()), nullptr);

    // A removed item no longer reports to its former ancestors.
    signals.fired.clear();
    removed->setModified(0);
    EXPECT_TRUE(signals.fired.empty());

    EXPECT_EQ(root.removeItem(12345), nullptr);
    EXPECT_EQ(root.removeItem(b->getId())->getId(), b->getId()); // destroyed at once by the caller
    EXPECT_EQ(destroyed, 1);
    removed.reset();
    EXPECT_EQ(destroyed, 2);
    EXPECT_EQ(childIds(root), std::vector<long> { a->getId() });
}

TEST(ScriptItem, ParentsOwnChildrenAndDeadItemsLeaveTheCache)
{
    TestDocument doc;
    std::atomic<int> destroyed { 0 };
    const std::size_t before = doc.cacheSize(); // the root
    {
        auto a = std::make_unique<TreeProbe>(&doc, &destroyed);
        ScriptItem* a1 = a->addItem(std::make_unique<TreeProbe>(&doc, &destroyed));
        a1->addItem(std::make_unique<TreeProbe>(&doc, &destroyed));
        EXPECT_EQ(doc.cacheSize(), before + 3);
    }
    EXPECT_EQ(destroyed, 3);
    EXPECT_EQ(doc.cacheSize(), before);

    ScriptItem* b = doc.root().addItem(std::make_unique<TreeProbe>(&doc, &destroyed));
    b->addItem(std::make_unique<TreeProbe>(&doc, &destroyed));
    doc.root().clear();
    EXPECT_EQ(destroyed, 5);
    EXPECT_EQ(doc.cacheSize(), before);
    EXPECT_EQ(doc.getItemCache().size(), before);
}

TEST(ScriptItem, IdsAreUniqueAndZeroWhileTheDocumentDisablesThem)
{
    TestDocument doc;
    std::set<long> ids { doc.root().getId() };
    for (int i = 0; i < 20; ++i)
        ids.insert(doc.root().addItem(std::make_unique<PlainProbe>(&doc))->getId());
    EXPECT_EQ(ids.size(), 21u);
    EXPECT_EQ(*ids.begin(), 1);
    for (const long id : ids)
        EXPECT_EQ(doc.findCachedItem(id), doc.root().find(id));

    doc.disableIds();
    const long next = doc.getIdManager().peekNextId();
    ScriptItem* unnumbered = doc.root().addItem(std::make_unique<PlainProbe>(&doc));
    EXPECT_EQ(unnumbered->getId(), 0);
    EXPECT_EQ(doc.getIdManager().peekNextId(), next);
    EXPECT_EQ(doc.findCachedItem(0), nullptr); // never cached
    EXPECT_EQ(doc.root().find(0), nullptr);
    doc.enableIds();
    EXPECT_EQ(doc.root().addItem(std::make_unique<PlainProbe>(&doc))->getId(), next);

    PlainProbe detached;
    EXPECT_EQ(detached.getId(), -1);
    EXPECT_EQ(detached.getDocument(), nullptr);
}

TEST(ScriptItem, SetIdMovesTheCacheEntryAndSetDocumentNumbersDetachedTrees)
{
    TestDocument doc;
    ScriptItem* a = doc.root().addItem(std::make_unique<PlainProbe>(&doc));
    const long oldId = a->getId();
    a->setId(500);
    EXPECT_EQ(doc.findCachedItem(oldId), nullptr);
    EXPECT_EQ(doc.findCachedItem(500), a);

    auto detached = std::make_unique<PlainProbe>();
    ScriptItem* child = detached->addItem(std::make_unique<PlainProbe>());
    detached->setDocument(&doc);
    EXPECT_GT(detached->getId(), 0);
    EXPECT_GT(child->getId(), detached->getId());
    EXPECT_EQ(child->getDocument(), &doc);
    EXPECT_EQ(doc.findCachedItem(child->getId()), nullptr); // numbered, not cached
    ScriptItem* attached = doc.root().addItem(std::move(detached));
    EXPECT_EQ(doc.root().find(child->getId()), child); // found by walking the tree
    EXPECT_EQ(attached->find(child->getId()), child);
}

TEST(ScriptItem, FindUsesTheCacheOnlyForItemsBelowIt)
{
    TestDocument doc;
    ScriptItem& root = doc.root();
    ScriptItem* a = root.addItem(std::make_unique<PlainProbe>(&doc));
    ScriptItem* a1 = a->addItem(std::make_unique<PlainProbe>(&doc));
    ScriptItem* b = root.addItem(std::make_unique<PlainProbe>(&doc));

    EXPECT_EQ(root.find(a1->getId()), a1);
    EXPECT_EQ(a->find(a->getId()), a);
    EXPECT_EQ(b->find(a1->getId()), nullptr); // cached, but elsewhere in the tree
    EXPECT_EQ(a1->find(a->getId()), nullptr); // ancestors are not below

    // An item cached under a removed subtree is no longer found from the root.
    auto removed = root.removeItem(a->getId());
    EXPECT_EQ(doc.findCachedItem(a1->getId()), a1);
    EXPECT_EQ(root.find(a1->getId()), nullptr);
    EXPECT_EQ(removed->find(a1->getId()), a1);
}

TEST(ScriptItem, ChangesClimbToTheRootWithEachAncestorsOwnId)
{
    TestDocument doc;
    ScriptItem& root = doc.root();
    ScriptItem* a = root.addItem(std::make_unique<TreeProbe>(&doc));
    ScriptItem* a1 = a->addItem(std::make_unique<TreeProbe>(&doc));
    SignalLog signals;
    signals.watch(*a1);
    signals.watch(*a);
    signals.watch(root);
    const std::vector<std::pair<long, long>> climb { { root.getId(), root.getId() }, { a->getId(), a->getId() },
        { a1->getId(), a1->getId() } };

    EXPECT_TRUE(a1->setProperty(L"label", L"x"));
    EXPECT_EQ(signals.sorted(), climb);
    EXPECT_EQ(a1->getProperty(L"label"), L"x");

    signals.fired.clear();
    EXPECT_FALSE(a1->setProperty(L"itemType", L"x")); // refused: nothing announced
    EXPECT_FALSE(a1->setProperty(L"noSuchProperty", L"x"));
    EXPECT_TRUE(signals.fired.empty());

    a1->addItem(std::make_unique<TreeProbe>(&doc)); // adding announces on the new parent
    EXPECT_EQ(signals.sorted(), climb);

    signals.fired.clear();
    a1->clear(); // clearing announces nothing
    EXPECT_TRUE(signals.fired.empty());
}

// Items nobody listens to make no signal (a session's copy of a script has hundreds), and their
// changes still reach the ancestors that listen, until they leave the tree.
TEST(ScriptItem, UnwatchedItemsHoldNoSignalAndStillPassChangesUp)
{
    TestDocument doc;
    ScriptItem& root = doc.root();
    ScriptItem* a = root.addItem(std::make_unique<TreeProbe>(&doc));
    ScriptItem* a1 = a->addItem(std::make_unique<TreeProbe>(&doc));
    SignalLog signals;
    signals.watch(root);
    EXPECT_FALSE(a->getModifiedSignal().isMade());
    EXPECT_FALSE(a1->getModifiedSignal().isMade());

    EXPECT_TRUE(a1->setProperty(L"label", L"x"));
    EXPECT_EQ(signals.fired, (std::vector<std::pair<long, long>> { { root.getId(), root.getId() } }));
    EXPECT_FALSE(a1->getModifiedSignal().isMade());

    std::unique_ptr<ScriptItem> removed = a->removeItem(a1->getId());
    ASSERT_NE(removed, nullptr);
    signals.fired.clear();
    EXPECT_TRUE(removed->setProperty(L"label", L"y"));
    EXPECT_TRUE(signals.fired.empty()) << "a removed item no longer climbs";
}

// Every way of changing a live tree, made from a thread that is not the document's, stops the
// process and names the item and the thread: a missed change path would let a foreign thread
// corrupt the tree unseen.
TEST(ScriptItemDeathTest, ChangesFromAForeignThreadAbortNamingTheItemAndTheThread)
{
    if (!OwnerThread::enforced())
        GTEST_SKIP() << "the owner-thread check is off in this process";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    TestDocument doc;
    ScriptItem& root = doc.root();
    ScriptItem* a = root.addItem(std::make_unique<TreeProbe>(&doc));
    ScriptItem* a1 = a->addItem(std::make_unique<PlainProbe>(&doc));
    const std::string rootSeen = "ScriptItem item " + std::to_string(root.getId()) + " on thread [0-9]+";
    const std::string aSeen = "TreeProbe item " + std::to_string(a->getId()) + " on thread [0-9]+";
    const std::string a1Seen = "PlainProbe item " + std::to_string(a1->getId()) + " on thread [0-9]+";
    struct Case {
        const char* name;
        std::function<void()> change;
        std::string seen;
    };
    const Case cases[] = {
        { "add", [&] { a->addItem(std::make_unique<TreeProbe>()); }, aSeen },
        { "insert before", [&] { a->insertBefore(std::make_unique<TreeProbe>(), a1); }, aSeen },
        { "insert after", [&] { a->insertAfter(std::make_unique<TreeProbe>(), nullptr); }, aSeen },
        { "remove", [&] { static_cast<void>(root.removeItem(a1->getId())); }, rootSeen },
        { "clear", [&] { a->clear(); }, aSeen },
        { "announce", [&] { a1->setModified(0); }, a1Seen },
        { "property", [&] { static_cast<void>(a->setProperty(L"label", L"x")); }, aSeen },
        { "id", [&] { a1->setId(9999); }, a1Seen },
        { "new item", [&] { TreeProbe made(&doc); }, "ScriptItem item -1 on thread [0-9]+" },
        { "adopt a tree",
            [&] {
                TreeProbe detached;
                detached.setDocument(&doc);
            },
            "TreeProbe item -1 on thread [0-9]+" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_DEATH(onAnotherThread(c.change), "changed off its document's thread: " + c.seen + ", owned by thread");
    }
    // Nothing of it happened here.
    EXPECT_EQ(childIds(*a), std::vector<long> { a1->getId() });
}

// The rule's allowed paths: the owner changes the tree where it is; another thread hands its
// result over a queue the owner drains, and the change then fires on the owner; a tree handed
// to another thread before it starts on it is that thread's; detached items change anywhere.
TEST(ScriptItem, ChangesFireOnTheOwnerAfterAHandOverThroughTheQueue)
{
    TestDocument doc;
    ScriptItem& root = doc.root();
    ScriptItem* a = root.addItem(std::make_unique<TreeProbe>(&doc));
    const std::thread::id owner = std::this_thread::get_id();
    EXPECT_EQ(doc.getOwnerThread().get(), owner);
    std::vector<std::thread::id> firedOn;
    boost::signals2::scoped_connection threads
        = root.getModifiedSignal().connect([&](long) { firedOn.push_back(std::this_thread::get_id()); });

    // A worker computes, the owner applies: the worker touches only the queue.
    std::mutex queueLock;
    std::deque<std::wstring> queue;
    onAnotherThread([&] {
        for (const wchar_t* label : { L"first", L"second" }) {
            const std::lock_guard guard(queueLock);
            queue.emplace_back(label);
        }
    });
    EXPECT_TRUE(firedOn.empty());
    while (!queue.empty()) {
        auto& added = static_cast<TreeProbe&>(*a->addItem(std::make_unique<TreeProbe>(&doc)));
        EXPECT_TRUE(added.setProperty(L"label", queue.front()));
        queue.pop_front();
    }
    EXPECT_EQ(firedOn, std::vector<std::thread::id>(4, owner));
    ASSERT_EQ(a->getChildCount(), 2u);
    EXPECT_EQ(a->getSubItems()[1]->getProperty(L"label"), L"second");

    // Handed to a worker (which waits until it owns the tree), changed there, then taken back.
    firedOn.clear();
    std::thread::id workerId;
    std::promise<void> handed;
    std::thread worker([&, owned = handed.get_future()] {
        workerId = std::this_thread::get_id();
        owned.wait();
        a->addItem(std::make_unique<TreeProbe>(&doc));
        static_cast<void>(root.removeItem(a->getSubItems().front()->getId()));
    });
    doc.getOwnerThread().set(worker.get_id());
    handed.set_value();
    worker.join();
    doc.getOwnerThread().claim();
    EXPECT_EQ(firedOn, std::vector<std::thread::id>(2, workerId));
    EXPECT_EQ(a->getChildCount(), 2u);
    a->clear();
    EXPECT_EQ(a->getChildCount(), 0u);

    // Items without a document belong to whoever builds them, and fire where the change happens.
    PlainProbe detached;
    std::thread::id detachedFiredOn;
    std::thread::id detachedWorker;
    boost::signals2::scoped_connection detachedSlot
        = detached.getModifiedSignal().connect([&](long) { detachedFiredOn = std::this_thread::get_id(); });
    onAnotherThread([&] {
        detachedWorker = std::this_thread::get_id();
        detached.addItem(std::make_unique<PlainProbe>());
    });
    EXPECT_EQ(detachedFiredOn, detachedWorker);
    EXPECT_EQ(detached.getChildCount(), 1u);
}

TEST(ScriptItem, AddingOffersAutoLinkVariablesToLinkableItemsOnly)
{
    TestDocument doc;
    auto* linkable = static_cast<TreeProbe*>(doc.root().addItem(std::make_unique<TreeProbe>(&doc)));
    doc.root().addItem(std::make_unique<PlainProbe>(&doc));
    ASSERT_EQ(doc.autoLinkVisits.size(), 1u);
    EXPECT_EQ(doc.autoLinkVisits[0], static_cast<Linkable*>(linkable));
    linkable->addItem(std::make_unique<TreeProbe>(&doc), TreeProbe::LinkVariables::No);
    EXPECT_EQ(doc.autoLinkVisits.size(), 1u);
    EXPECT_EQ(linkable->getChildCount(), 1u);
}

TEST(ScriptItem, DestroyingTheItemUnderThePlayPositionResetsIt)
{
    TestDocument doc;
    ScriptItem& root = doc.root();
    ScriptItem* a = root.addItem(std::make_unique<PlainProbe>(&doc));
    ScriptItem* a1 = a->addItem(std::make_unique<PlainProbe>(&doc));
    root.addItem(std::make_unique<PlainProbe>(&doc));
    doc.setPlayPosition(std::make_unique<ScriptIterator>(&root));
    ScriptIterator& position = *doc.getPlayPosition();

    ASSERT_TRUE(position.seek(a1));
    a->removeItem(a1->getId()).reset();
    EXPECT_EQ(position.current(), &root);

    // Also when the position stands below the destroyed item.
    ScriptItem* deep = a->addItem(std::make_unique<PlainProbe>(&doc));
    ASSERT_TRUE(position.seek(deep));
    root.removeItem(a->getId()).reset();
    EXPECT_EQ(position.current(), &root);
    position.forward();
    EXPECT_EQ(position.current(), root.getSubItems()[0].get());
}

TEST(ScriptItem, DescribesAndDumpsItself)
{
    TestDocument doc;
    auto* a = static_cast<TreeProbe*>(doc.root().addItem(std::make_unique<TreeProbe>(&doc)));
    a->addItem(std::make_unique<PlainProbe>(&doc));
    a->addItem(std::make_unique<TreeProbe>(&doc));
    EXPECT_EQ(a->description(), format(L"TreeProbe(%d)[ 2 children ]", a->getId()));
    EXPECT_EQ(a->dump(),
        format(L" ScriptItem Id = %d children: {%d[PlainProbe],%d[TreeProbe]}", a->getId(), a->getId() + 1,
            a->getId() + 2));
    EXPECT_EQ(ClassRegistry::find("ScriptItem")->currentSchema(), 1u);
    EXPECT_NE(ClassRegistry::create("ScriptItem"), nullptr);
}

TEST(ScriptItem, WritesEscapedXmlFragments)
{
    TestDocument doc;
    ScriptItem* a = doc.root().addItem(std::make_unique<PlainProbe>(&doc));
    EXPECT_EQ(a->toXml(), format(L"<Id>%d</Id>\n<Kind>plain</Kind>\n", a->getId()));
    EXPECT_EQ(ScriptItem::toXmlElement(L"Name", L"a<b & \"c\" 'd'>"),
        L"<Name>a&lt;b &amp; &quot;c&quot; &apos;d&apos;&gt;</Name>\n");
    EXPECT_EQ(ScriptItem::toXmlElement(L"Text",
                  std::wstring(L"tab\tline\r\nbell\x07"
                               L"esc\x1b")),
        L"<Text>tab\tline\r\nbell?esc?</Text>\n"); // 9 to 13 stay, other controls become "?"
    EXPECT_EQ(ScriptItem::toXmlElement(L"Count", -12L), L"<Count>-12</Count>\n");

    std::tm local {};
    local.tm_year = 124; // 2024-03-01 14:05 local time
    local.tm_mon = 2;
    local.tm_mday = 1;
    local.tm_hour = 14;
    local.tm_min = 5;
    local.tm_isdst = -1;
    EXPECT_EQ(ScriptItem::toXmlTimeElement(L"When", std::mktime(&local)), L"<When>14:05 01 Mar 2024</When>\n");
}
