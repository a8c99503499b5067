// Whole item trees through both archive forms: payload, summaries, filter, placeholders, ids,
// clone; the XML form may lose only what it is known to lose (control characters become spaces,
// doubles lose their fraction).
#include "core/archive/ByteStream.h"
#include "core/archive/CXArchive.h"
#include "core/model/TemplateBinding.h"
#include "base/Text.h"
#include "core/model/WrittenFormat.h"

#include "tests/core/model/TreeItems.h"
#include "tests/support/ArchiveForms.h"
#include "tests/support/TestDocument.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <set>

using namespace ostrel;
using namespace ostrel::test;

namespace {

// Stores item trees in binary and XML form, loads them back and compares a text rendering of the
// result with one predicted from the source tree. A View steers that rendering: with asWritten
// set, describe predicts what the writer and the form change, while a default View shows a tree as
// it stands. storeTree sets the filter and the externals switch before writing, and loadTree reads
// into a document whose templateLoader must already be set if tools are to be resolved. Ids stay
// out of the text and are compared through idsOf.
struct View {
    ArchiveForm form = ArchiveForm::Binary;
    bool asWritten = false; // apply the writer's rules (filter, placeholders) and the form's losses
    bool includeExternals = false;
};

// Tab, LF and CR must survive, so they are left alone. Each other character below 0x20 becomes one
// space, so the length stays: a, 0x01, b gives "a b".
std::wstring clean(const std::wstring& text, const View& view)
{
    if (!view.asWritten || view.form != ArchiveForm::Xml)
        return text;
    std::wstring result = text;
    for (auto& c : result)
        if (c < 0x20 && c != L'\t' && c != L'\n' && c != L'\r')
            c = L' ';
    return result;
}

// Goes through printed text because "%.0f" rounds exact ties to even in the default rounding mode:
// 2.5 gives 2, where std::round would give 3. The sign of a small negative stays, so -0.29 gives
// -0.0.
double rounded(double value, const View& view)
{
    if (!view.asWritten || view.form != ArchiveForm::Xml)
        return value;
    char text[64];
    std::snprintf(text, sizeof text, "%.0f", value);
    return std::strtod(text, nullptr);
}

std::wstring describe(const ScriptItem& item, const View& view, int depth = 0);

// Predicts what a load makes of each child. The order of the tests matters: a filtered child
// leaves no line even if it is external, and an inherited one is settled before its external
// source is looked at.
std::wstring describeChildren(const ScriptItem& item, const View& view, int depth)
{
    std::wstring text;
    for (const auto& child : item.getSubItems()) {
        if (view.asWritten && child->isKindOf("TreeSkipped"))
            continue;
        const std::wstring indent(static_cast<std::size_t>(depth + 1) * 2, L' ');
        // The binding has no source, and there is no recursion, so the inherited child's own
        // subtree is expected to be gone.
        if (view.asWritten && !view.includeExternals && child->getProperty(L"isInherited") == L"true")
            text += indent + L"TemplateBinding source=\n";
        else if (view.asWritten && !view.includeExternals && !child->getExternalSource().empty())
            text += indent + L"TreeLeaf text=from " + child->getExternalSource() + L" ext=" + child->getExternalSource()
                + L"\n";
        else
            text += describe(*child, view, depth + 1);
    }
    return text;
}

// Gives one line per item, indented two spaces per level, so a child that ends up under the wrong
// parent changes the text even if its fields are right.
std::wstring describe(const ScriptItem& item, const View& view, int depth)
{
    std::wstring text(static_cast<std::size_t>(depth) * 2, L' ');
    text += fromUtf8(item.getRuntimeClass().name);
    if (const auto* node = dynamic_cast<const TreeNode*>(&item)) {
        text += format(L" label=%s count=%d enabled=%d small=%d when=%d mask=%u ratio=%f", clean(node->m_label, view),
            node->m_count, node->m_enabled, node->m_small, static_cast<std::int64_t>(node->m_when), node->m_mask,
            rounded(node->m_ratio, view));
        for (const auto& tag : node->m_tags)
            text += L" tag=" + clean(tag, view);
    } else if (const auto* leaf = dynamic_cast<const TreeLeaf*>(&item)) {
        // TreeSkipped items come here too, being TreeLeaf objects; only the class name at the
        // start of the line tells them apart.
        text += L" text=" + clean(leaf->m_text, view);
    } else if (const auto* binding = dynamic_cast<const TemplateBinding*>(&item)) {
        text += L" source=" + binding->getSourceFile();
    }
    // With externals included an external item is written out in full, and the loaded one is
    // expected to have no external source any more.
    if (!item.getExternalSource().empty() && !(view.asWritten && view.includeExternals))
        text += L" ext=" + item.getExternalSource();
    return text + L"\n" + describeChildren(item, view, depth);
}

// The tree follows from the seed and the order of the draws, so adding or moving a pick call
// changes what the later draws give for each seed.
class RandomTree {
public:
    explicit RandomTree(unsigned seed)
        : m_random(seed)
    {
    }

    std::wstring text()
    {
        // Markup, white space, CR, control characters, non-ASCII, a non-BMP character and a
        // lone (high) surrogate.
        static constexpr wchar_t ALPHABET[]
            = { L'a', L'Z', L'0', L' ', L'\t', L'\r', L'\n', L'<', L'>', L'&', L'"', L'\'', L';', wchar_t(0x01),
                  wchar_t(0x1F), wchar_t(0xE9), wchar_t(0x20AC), wchar_t(0x1F600), wchar_t(0xD800), wchar_t(0xFFFD) };
        std::wstring result(pick(0, 12), L' ');
        // The bounds of pick are inclusive, hence size minus one for the last index. A drawn
        // length of 0 leaves the text empty, which is a case worth storing too.
        for (auto& c : result)
            c = ALPHABET[pick(0, std::size(ALPHABET) - 1)];
        return result;
    }

    // Each call adds one level and depth 4 adds nothing, so a fill started at depth 0 reaches at
    // most four levels below its parent. A draw of 0 children ends a branch earlier, even at the
    // root.
    void fill(TestDocument& document, ScriptItem& parent, int depth)
    {
        const int children = depth >= 4 ? 0 : pick(0, 4);
        for (int i = 0; i < children; ++i) {
            // Of ten kinds, 0 to 5 give a node, 6 and 7 a plain leaf, 8 an external leaf and 9 a
            // leaf that the filter drops.
            const int kind = pick(0, 9);
            if (kind < 6) {
                auto node = std::make_unique<TreeNode>(&document);
                node->m_label = text();
                node->m_count = pick(0, 2) == 0 ? 0 : pick(0, 2000000) - 1000000;
                node->m_enabled = pick(0, 1) == 1;
                // Shifts the draw over the whole 16-bit range: 0 gives -32768 and 65535 gives
                // 32767.
                node->m_small = static_cast<std::int16_t>(pick(0, 65535) - 32768);
                node->m_when = static_cast<std::time_t>(pick(0, 2000000000));
                // About one mask in four has all bits set, a value that a signed 32-bit reading
                // would turn into -1.
                node->m_mask = pick(0, 3) == 0 ? 0xFFFFFFFFu : static_cast<std::uint32_t>(pick(0, 100000));
                // Dividing by 7 leaves a fraction in most values, so the XML rounding has work to
                // do; the range runs from -5000 to about 9285.7.
                node->m_ratio = pick(0, 100000) / 7.0 - 5000;
                for (int t = pick(0, 2); t > 0; --t)
                    node->m_tags.push_back(text());
                node->m_inherited = pick(0, 11) == 0;
                node->getSummary().played(pick(0, 500), pick(0, 1) == 1);
                // The move leaves node empty, so the recursion must go on with the reference to
                // the item now owned by its parent.
                ScriptItem& added = *parent.addItem(std::move(node));
                fill(document, added, depth + 1);
            } else {
                std::unique_ptr<TreeLeaf> leaf
                    = kind == 9 ? std::make_unique<TreeSkipped>(&document) : std::make_unique<TreeLeaf>(&document);
                leaf->m_text = text();
                if (kind == 8)
                    leaf->setExternalSource(L"tools\\tool" + std::to_wstring(pick(0, 9)) + L".oxt");
                parent.addItem(std::move(leaf));
            }
        }
    }

private:
    // Both bounds are inclusive and low must not exceed high. The result has to fit an int; the
    // largest bound used is 2000000000. Negative values are made by subtracting afterwards, since
    // the bounds are unsigned.
    int pick(std::size_t low, std::size_t high)
    {
        return static_cast<int>(std::uniform_int_distribution<std::size_t>(low, high)(m_random));
    }
    std::mt19937 m_random;
};

// Loads a tool by answering with a leaf that names the file.
void installToolLoader(TestDocument& document)
{
    // The loader refers to the document that holds it, so it must not be copied to where it could
    // outlive that document.
    document.templateLoader = [&document](TemplateBinding& binding) -> std::unique_ptr<ScriptItem> {
        auto leaf = std::make_unique<TreeLeaf>(&document);
        // Text and external source must match the line describeChildren predicts, such as
        // "text=from tools\tool3.oxt ext=tools\tool3.oxt".
        leaf->m_text = L"from " + binding.getSourceFile();
        leaf->setExternalSource(binding.getSourceFile());
        return leaf;
    };
}

std::vector<std::uint8_t> storeTree(ArchiveForm form, TestDocument& document, ScriptItem& root, bool includeExternals,
    std::size_t* placeholders = nullptr)
{
    return storeArchive(form, &document, [&](CXArchive& ar) {
        // Filter and externals switch have to be set before out, which writes the tree under them;
        // the placeholders can be counted only after it.
        ar.setFilter(std::make_shared<SkipFilter>());
        ar.setIncludeExternals(includeExternals);
        ar.out(&root);
        if (placeholders)
            *placeholders = ar.getPlaceholders().size();
    });
}

// Takes the bytes by value so that a test can load the same archive several times. An
// ArchiveException from a bad archive passes through to the caller.
std::unique_ptr<ScriptItem> loadTree(ArchiveForm form, std::vector<std::uint8_t> bytes, TestDocument& document)
{
    std::unique_ptr<ScriptItem> root;
    loadArchive(form, std::move(bytes), &document, [&](CXArchive& ar) { ar.in(root); });
    return root;
}

// Being a set, the result folds equal ids together: several placeholders with id -1 give one
// entry, which sorts first.
std::set<long> idsOf(const ScriptItem& item)
{
    std::set<long> ids { item.getId() };
    for (const auto& child : item.getSubItems())
        ids.merge(idsOf(*child));
    return ids;
}

} // namespace

TEST(ScriptTreeArchive, RandomTreesRoundTripInBothForms)
{
    for (const auto form : BOTH_FORMS) {
        for (const bool includeExternals : { false, true }) {
            for (unsigned seed = 1; seed <= 12; ++seed) {
                SCOPED_TRACE(
                    testing::Message() << formName(form) << " externals " << includeExternals << " seed " << seed);
                TestDocument document;
                RandomTree random(seed);
                auto& root = *document.root().addItem(std::make_unique<TreeNode>(&document));
                random.fill(document, root, 0);
                const View written { form, true, includeExternals };
                // Rendered from the source before it is stored, so the prediction owes nothing to
                // the archive code under test.
                const std::wstring expected = describe(root, written);

                std::size_t placeholders = 0;
                auto bytes = storeTree(form, document, root, includeExternals, &placeholders);
                TestDocument target;
                // Must come before the load, or external children would stay TemplateBinding items
                // and not match the predicted leaves.
                installToolLoader(target);
                auto loaded = loadTree(form, bytes, target);
                ASSERT_TRUE(loaded);
                // Wide texts: a conversion for printing would hide a lost surrogate.
                EXPECT_EQ(describe(*loaded, View {}), expected);
                EXPECT_EQ(idsOf(*loaded).count(0), 0u);

                // Summaries: the stored ones are read past, each node then sums its children's.
                if (auto* summarizable = dynamic_cast<Summarizable*>(loaded.get())) {
                    EXPECT_EQ(summarizable->getSummary().getPlayed(), 0);
                }
            }
        }
    }
}

TEST(ScriptTreeArchive, PlaceholdersStandForInheritedAndExternalChildren)
{
    for (const auto form : BOTH_FORMS) {
        SCOPED_TRACE(formName(form));
        TestDocument document;
        auto& root = *document.root().addItem(std::make_unique<TreeNode>(&document));
        auto inherited = std::make_unique<TreeNode>(&document);
        inherited->m_inherited = true;
        // Gives the inherited node content of its own, which must not turn up next to the
        // placeholder.
        inherited->addItem(std::make_unique<TreeLeaf>(&document));
        root.addItem(std::move(inherited));
        auto external = std::make_unique<TreeLeaf>(&document);
        external->setExternalSource(L"my tool.oxt");
        root.addItem(std::move(external));
        root.addItem(std::make_unique<TreeSkipped>(&document));

        std::size_t placeholders = 0;
        const auto bytes = storeTree(form, document, root, false, &placeholders);
        // Three children are stored, but the skipped one is dropped rather than replaced, so only
        // the inherited and the external one count.
        EXPECT_EQ(placeholders, 2u);

        TestDocument target;
        std::vector<std::wstring> asked;
        target.templateLoader = [&](TemplateBinding& binding) -> std::unique_ptr<ScriptItem> {
            asked.push_back(binding.getSourceFile());
            auto leaf = std::make_unique<TreeLeaf>(&target);
            leaf->setExternalSource(binding.getSourceFile());
            return leaf;
        };
        auto loaded = loadTree(form, bytes, target);
        ASSERT_EQ(loaded->getChildCount(), 2u) << "the filtered child leaves no gap";
        // The inherited child stays a binding even though this document has a loader, because it
        // names no source to load.
        const auto* binding = dynamic_cast<const TemplateBinding*>(loaded->getSubItems()[0].get());
        ASSERT_NE(binding, nullptr);
        EXPECT_EQ(binding->getSourceFile(), L"");
        EXPECT_EQ(binding->getId(), -1) << "a placeholder read takes no id";
        EXPECT_EQ(target.findCachedItem(-1), nullptr);
        // One entry proves that the loader ran once for the external child and was not asked about
        // the empty source.
        EXPECT_EQ(asked, std::vector<std::wstring> { L"my tool.oxt" });
        EXPECT_EQ(loaded->getSubItems()[1]->getExternalSource(), L"my tool.oxt");

        // A missing tool: the placeholder stays (a silent run answers OK).
        TestDocument missing;
        // No templateLoader is set here, so the external child must come back as a binding that
        // still names its file.
        auto kept = loadTree(form, bytes, missing);
        ASSERT_EQ(kept->getChildCount(), 2u);
        const auto* placeholder = dynamic_cast<const TemplateBinding*>(kept->getSubItems()[1].get());
        ASSERT_NE(placeholder, nullptr);
        EXPECT_EQ(placeholder->getSourceFile(), L"my tool.oxt");
    }
}

TEST(ScriptTreeArchive, IdsKeptOnFirstLoadFreshWhenTakenOrForced)
{
    for (const auto form : BOTH_FORMS) {
        SCOPED_TRACE(formName(form));
        TestDocument document;
        RandomTree random(7);
        auto& root = *document.root().addItem(std::make_unique<TreeNode>(&document));
        random.fill(document, root, 0);
        const auto originalIds = idsOf(root);
        // With externals included no child turns into a placeholder, whose id would read as -1 and
        // spoil the comparison.
        const auto bytes = storeTree(form, document, root, true);

        TestDocument target;
        // New ids in the target start at 100000, so a kept id and a fresh one can be told apart by
        // value.
        target.getIdManager().reset(100000);
        auto first = loadTree(form, bytes, target);
        auto firstIds = idsOf(*first);
        for (const long id : originalIds)
            if (firstIds.count(id) == 0 && id < 100000)
                ADD_FAILURE() << "stored id " << id << " not kept";
        // The first copy is still alive and holds the stored ids in this document, so the second
        // load cannot keep them.
        auto second = loadTree(form, bytes, target);
        for (const long id : idsOf(*second))
            EXPECT_EQ(firstIds.count(id), 0u) << "the second copy takes new ids";
        // The lookup by a new id must lead to the second copy, not to an item of the first.
        EXPECT_EQ(target.findCachedItem(second->getId()), second.get());

        // forceNewIds, as clone and tools use it.
        std::unique_ptr<ScriptItem> forced;
        loadArchive(form, bytes, &target, [&](CXArchive& ar) {
            ar.setForceNewIds(true);
            ar.in(forced);
        });
        // The set is ordered, so if its smallest id is at least 100000, all are fresh.
        EXPECT_GE(*idsOf(*forced).begin(), 100000);
    }
}

TEST(ScriptTreeArchive, CloneCopiesTheSubtreeWithFreshIds)
{
    TestDocument document;
    RandomTree random(3);
    auto& root = *document.root().addItem(std::make_unique<TreeNode>(&document));
    random.fill(document, root, 0);
    auto copy = root.clone();
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->getDocument(), &document);
    const View written { ArchiveForm::Binary, true, false };
    // Clone stores placeholders for external children; this document has no tools.
    std::wstring expected = describe(root, written);
    // Turns each predicted tool leaf into the placeholder left without a loader: "TreeLeaf
    // text=from tools\tool3.oxt ext=tools\tool3.oxt" becomes "TemplateBinding
    // source=tools\tool3.oxt". Random labels cannot match the pattern, as their alphabet lacks its
    // letters.
    for (std::size_t at = expected.find(L"TreeLeaf text=from "); at != std::wstring::npos;
         at = expected.find(L"TreeLeaf text=from ", at + 1)) {
        // The source runs from behind " ext=", five characters long, to the end of the line;
        // indent and line break stay in place.
        const std::size_t ext = expected.find(L" ext=", at);
        const std::wstring source = expected.substr(ext + 5, expected.find(L'\n', ext) - ext - 5);
        expected.replace(at, expected.find(L'\n', at) - at, L"TemplateBinding source=" + source);
    }
    EXPECT_EQ(describe(*copy, View {}), expected);
    for (const long id : idsOf(*copy)) {
        if (id == -1)
            continue; // placeholders
        EXPECT_EQ(idsOf(root).count(id), 0u);
        // The copy lives in the same document, so its new ids must be registered there as well.
        EXPECT_NE(document.findCachedItem(id), nullptr);
    }
}

// A script file written or edited by hand whose childCount says fewer children than it holds, or
// has none, loses none of them; one that says more than it holds still fails to load.
TEST(ScriptTreeArchive, HandEditedChildCountsLoseNoChildren)
{
    TestDocument document;
    auto& root = *document.root().addItem(std::make_unique<TreeNode>(&document));
    for (int i = 0; i < 4; ++i) {
        auto leaf = std::make_unique<TreeLeaf>(&document);
        leaf->m_text = L"leaf " + std::to_wstring(i);
        root.addItem(std::move(leaf));
    }
    const auto bytes = storeTree(ArchiveForm::Xml, document, root, false);
    const std::string text(bytes.begin(), bytes.end());
    const std::string stated = "<childCount>4</childCount>";
    // Without a match the edits below would have no valid position to replace at. Only the root
    // has four children, so the first match is its count.
    ASSERT_NE(text.find(stated), std::string::npos) << text;
    const auto edited = [&](const std::string& replacement) {
        std::string copy = text;
        copy.replace(copy.find(stated), stated.size(), replacement);
        return std::vector<std::uint8_t>(copy.begin(), copy.end());
    };
    const View asRead {};
    // The empty string removes the element altogether, which covers the file without a count.
    for (const std::string& count : { std::string("<childCount>1</childCount>"), std::string() }) {
        SCOPED_TRACE(count.empty() ? "no count" : count);
        TestDocument target;
        auto loaded = loadTree(ArchiveForm::Xml, edited(count), target);
        ASSERT_TRUE(loaded);
        EXPECT_EQ(describe(*loaded, asRead), describe(root, asRead));
    }
    TestDocument target;
    // Five are stated and four are there, so the load must throw instead of handing back a shorter
    // tree.
    EXPECT_THROW(
        static_cast<void>(loadTree(ArchiveForm::Xml, edited("<childCount>5</childCount>"), target)), ArchiveException);
}
