// Files of older versions (every version and schema gate of the item payload and the summary),
// and damaged files: a child that cannot be read ends the load with an error naming it.
#include "core/archive/ArchiveException.h"
#include "core/archive/CXArchive.h"
#include "core/model/ReferenceItem.h"
#include "core/model/Summary.h"
#include "core/model/TemplateBinding.h"
#include "core/model/ValueListDataSource.h"
#include "core/model/Variable.h"
#include "core/model/WrittenFormat.h"

#include "tests/core/model/TreeItems.h"
#include "tests/support/ArchiveForms.h"
#include "tests/support/ScopedTimeZone.h"
#include "tests/support/TestDocument.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace ostrel;
using namespace ostrel::test;

namespace {

// A node with a summary, a leaf child and a node child; the root's payload follows its children.
TreeNode& buildSmallTree(TestDocument& document)
{
    // The document's root item takes ownership of the node, so the returned reference is valid
    // only as long as the document lives and keeps the node. Callers must hold on to the document
    // while they use it.
    auto& root = static_cast<TreeNode&>(*document.root().addItem(std::make_unique<TreeNode>(&document)));
    root.m_label = L"root";
    // The ratio and the tag must differ from what a new node has, since the gate test expects 0.0
    // and no tags where the schema leaves them out.
    root.m_ratio = 2;
    root.m_tags = { L"t" };
    root.getSummary().played(10, true);
    auto leaf = std::make_unique<TreeLeaf>(&document);
    leaf->m_text = L"leaf";
    // The leaf has to stay the first child: the damage test expects the error to name child 0, and
    // the gate test reads the leaf at index 0 and the inner node at index 1.
    root.addItem(std::move(leaf));
    auto node = std::make_unique<TreeNode>(&document);
    node->m_label = L"inner";
    node->getSummary().played(10, false);
    root.addItem(std::move(node));
    return root;
}

// Writes the object in the layout of an older version. The forced format lasts only as long as the
// local that sets it, so the store is complete before the function returns. Callers then pass the
// bytes through forceStoredSchema, so that the schema recorded for the class agrees with the
// layout.
std::vector<std::uint8_t> storeForced(
    ArchiveForm form, TestDocument& document, Persistent& object, WrittenFormat format)
{
    ForceWrittenFormat forced(std::move(format));
    return storeArchive(form, &document, [&](CXArchive& ar) { ar.out(&object); });
}

// Reads a single object through its pointer and hands ownership to the caller, who has to check
// for null. An ArchiveException is not caught here, because the damage tests wait for it.
template <typename T>
std::unique_ptr<T> loadOne(ArchiveForm form, std::vector<std::uint8_t> bytes, TestDocument& document)
{
    std::unique_ptr<T> object;
    loadArchive(form, std::move(bytes), &document, [&](CXArchive& ar) { ar.in(object); });
    return object;
}

// Replaces the first occurrence only, which for the leaf's class name is the first child. If the
// text is not found, the test is marked as failed but goes on with unchanged bytes. A replacement
// of the same length, such as TreeLeaX for TreeLeaf, keeps the positions of all later binary data.
std::vector<std::uint8_t> replaceText(std::vector<std::uint8_t> bytes, const std::string& from, const std::string& to)
{
    std::string text = asText(bytes);
    const auto at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos)
        text.replace(at, from.size(), to);
    return { text.begin(), text.end() };
}

} // namespace

// Varies one gate at a time: the older item versions keep node schema 3, and the older schemas
// keep item version 14, so a failing case points at one of the two. The label is the check on
// alignment, because the root's own payload is read after both children.
TEST(ItemPayloadGates, EveryPayloadVersionAndNodeSchemaLoads)
{
    const struct {
        unsigned itemVersion;
        std::uint32_t nodeSchema;
    } cases[] = { { 1, 3 }, { 9, 3 }, { 10, 3 }, { 14, 3 }, { 14, 2 }, { 14, 1 } };
    for (const auto form : BOTH_FORMS) {
        for (const auto& c : cases) {
            SCOPED_TRACE(
                testing::Message() << formName(form) << " version " << c.itemVersion << " schema " << c.nodeSchema);
            TestDocument document;
            TreeNode& root = buildSmallTree(document);
            // The format names schemas by class, not by object, so the entry for TreeNode covers
            // the inner node as well as the root.
            auto bytes = storeForced(form, document, root,
                WrittenFormat {
                    WrittenFormat::CURRENT_DOCUMENT_VERSION, c.itemVersion, { { "TreeNode", c.nodeSchema } } });
            bytes = forceStoredSchema(form, bytes, "TreeNode", c.nodeSchema);
            TestDocument target;
            const auto loaded = loadOne<TreeNode>(form, bytes, target);
            ASSERT_TRUE(loaded);
            EXPECT_EQ(loaded->getId(), root.getId()) << "the stored id, also from the old form";
            EXPECT_EQ(loaded->m_label, L"root") << "the payload after the children is in step";
            EXPECT_EQ(loaded->m_schemaSeen, c.nodeSchema) << "the node's own schema, not its last child's";
            // The ratio is held from schema 2 and the tags from schema 3. A schema 2 file
            // therefore gives ratio 2.0 but no tags, and a schema 1 file gives neither.
            EXPECT_EQ(loaded->m_ratio, c.nodeSchema >= 2 ? 2.0 : 0.0);
            EXPECT_EQ(loaded->m_tags.size(), c.nodeSchema >= 3 ? 1u : 0u);
            ASSERT_EQ(loaded->getChildCount(), 2u);
            EXPECT_EQ(static_cast<const TreeLeaf&>(*loaded->getSubItems()[0]).m_text, L"leaf");
            EXPECT_EQ(static_cast<const TreeNode&>(*loaded->getSubItems()[1]).m_label, L"inner");
        }
    }
}

TEST(SummaryGates, SchemasOneToThreeAndNoSchema)
{
    // Two plays of 100 and 300 give a maximum of 300 and an average of 400 / 2 = 200, so the
    // failed play counts towards the times too. Timeouts and reviews are set to 1 so that a schema
    // without them shows as 0: timeouts arrive with schema 2, reviews with schema 3.
    Summary summary;
    summary.played(100, true);
    summary.played(300, false);
    summary.timeout(1);
    summary.review();
    summary.warning(1);
    summary.asserted(1, L"x");
    for (const auto form : BOTH_FORMS) {
        for (const std::uint32_t schema : { 1u, 2u, 3u }) {
            SCOPED_TRACE(testing::Message() << formName(form) << " schema " << schema);
            TestDocument document;
            auto bytes = storeForced(form, document, summary,
                WrittenFormat { WrittenFormat::CURRENT_DOCUMENT_VERSION, 0, { { "Summary", schema } } });
            bytes = forceStoredSchema(form, bytes, "Summary", schema);
            const auto loaded = loadOne<Summary>(form, bytes, document);
            ASSERT_TRUE(loaded);
            EXPECT_EQ(loaded->getPlayed(), 2);
            EXPECT_EQ(loaded->getFailed(), 1);
            EXPECT_EQ(loaded->getWarnings(), 1);
            EXPECT_EQ(loaded->getAssertions(), 1);
            EXPECT_EQ(loaded->getMaxResponseTime(), 300);
            EXPECT_EQ(loaded->getAverageResponseTime(), 200);
            EXPECT_EQ(loaded->getTimeouts(), schema > 1 ? 1 : 0);
            EXPECT_EQ(loaded->getReviews(), schema > 2 ? 1 : 0);
        }
        // Read inline where no schema is known: the first seven values only, the next value in step.
        SCOPED_TRACE(testing::Message() << formName(form) << " inline");
        TestDocument document;
        std::vector<std::uint8_t> bytes;
        {
            // Forces schema 1 because a reader that knows no schema takes just the seven values of
            // that layout. The enclosing block ends the forced format before the load begins.
            ForceWrittenFormat forced(
                WrittenFormat { WrittenFormat::CURRENT_DOCUMENT_VERSION, 0, { { "Summary", 1 } } });
            bytes = storeArchive(form, &document, [&](CXArchive& ar) {
                ar.out(L"summary", summary);
                ar.out(L"after", std::int32_t { 77 });
            });
        }
        loadArchive(form, bytes, &document, [&](CXArchive& ar) {
            Summary inlineSummary;
            std::int32_t after = 0;
            // States the condition this case depends on: directly in the archive, outside any
            // stored object, there is no schema to ask for. The 77 that follows would come out
            // wrong if the summary took more or fewer values than were written.
            ASSERT_EQ(ar.getObjectSchema(), CXArchive::NO_SCHEMA);
            ar.in(L"summary", inlineSummary).in(L"after", after);
            EXPECT_EQ(inlineSummary.getPlayed(), 2);
            EXPECT_EQ(after, 77);
        });
    }
}

TEST(ItemPayloadFaults, AChildThatCannotBeReadEndsTheLoadNamingIt)
{
    // The binary case swaps one letter of the class name, so the length stays right and only the
    // lookup can fail. The second and third cases rename the XML element, and the last puts a null
    // object ahead of the leaf, so the null becomes child 0. The XML texts must match the writer's
    // output exactly, quotes and line break included, or replaceText reports them missing.
    const struct {
        ArchiveForm form;
        std::string from;
        std::string to;
    } damages[] = {
        { ArchiveForm::Binary, "TreeLeaf", "TreeLeaX" }, // unknown class
        { ArchiveForm::Xml, "<TreeLeaf v='1'>", "<TreeLeaX v='1'>" },
        { ArchiveForm::Xml, "<TreeLeaf v='1'>", "<Stray v='1'>" },
        { ArchiveForm::Xml, "<TreeLeaf v='1'>\n", "<Object>null</Object><TreeLeaf v='1'>\n" },
    };
    for (const auto& damage : damages) {
        SCOPED_TRACE(testing::Message() << formName(damage.form) << " " << damage.to);
        TestDocument document;
        TreeNode& root = buildSmallTree(document);
        auto bytes = replaceText(
            storeArchive(damage.form, &document, [&](CXArchive& ar) { ar.out(&root); }), damage.from, damage.to);
        TestDocument target;
        try {
            (void)loadOne<TreeNode>(damage.form, bytes, target);
            // Reached only if the load returned normally, which would mean that data was lost
            // without a word.
            ADD_FAILURE() << "the damaged child was skipped";
        } catch (const ArchiveException& e) {
            const std::string message = toUtf8(e.getMessage());
            EXPECT_NE(message.find("could not be loaded"), std::string::npos) << message;
            // The message must carry the stored id of the parent, so it is compared with the root
            // of the source tree although the load ran against another document.
            EXPECT_NE(message.find("child 0 of item " + std::to_string(root.getId())), std::string::npos) << message;
        }
    }
    // A null child in the binary form (tag 0 where the first child's class record starts).
    TestDocument document;
    TreeNode& root = buildSmallTree(document);
    auto bytes = storeArchive(ArchiveForm::Binary, &document, [&](CXArchive& ar) { ar.out(&root); });
    const std::string text = asText(bytes);
    // Six bytes of the class record stand ahead of the name, so stepping back by six finds where
    // the child begins. Everything from there on is cut off, and two zero bytes take its place as
    // the null tag.
    const auto record = text.find("TreeLeaf") - 6;
    bytes.erase(bytes.begin() + static_cast<long>(record), bytes.end());
    bytes.push_back(0);
    bytes.push_back(0);
    TestDocument target;
    EXPECT_THROW((void)loadOne<TreeNode>(ArchiveForm::Binary, bytes, target), ArchiveException);
}

TEST(ItemPayloadFaults, TimesSurviveDaylightSavingAndLoneSurrogatesSurvive)
{
    // Fixes the zone so that the result does not depend on the machine. Berlin is one hour ahead
    // of UTC in January and two in July, so 12:30 local time is 11:30 and 10:30 UTC. A conversion
    // that used one offset for both dates would be an hour off for one of them.
    ScopedTimeZone berlin("Europe/Berlin");
    for (const auto form : BOTH_FORMS) {
        // 15 January and 15 July 2024, 12:30 local time.
        for (const std::time_t when : { std::time_t { 1705318200 }, std::time_t { 1721039400 } }) {
            SCOPED_TRACE(testing::Message() << formName(form) << " " << when);
            TestDocument document;
            TreeNode& root = buildSmallTree(document);
            root.m_when = when;
            // No two neighbours here form a valid pair: the high surrogate D800 is followed by a
            // letter, and DC00 and DBFF stand in the wrong order. They are built from numbers
            // because C++ does not allow a universal character name for a surrogate. A strict
            // conversion to UTF-8 would reject or replace them, and the label would not come back
            // equal.
            root.m_label = std::wstring(L"a") + wchar_t(0xD800) + L"b" + wchar_t(0xDC00) + wchar_t(0xDBFF);
            const auto bytes = storeArchive(form, &document, [&](CXArchive& ar) { ar.out(&root); });
            TestDocument target;
            const auto loaded = loadOne<TreeNode>(form, bytes, target);
            EXPECT_EQ(loaded->m_when, when);
            EXPECT_EQ(loaded->getProperty(L"when"), root.getProperty(L"when"));
            EXPECT_EQ(loaded->m_label, root.m_label);
        }
    }
}

// Archives name classes by these strings, so a renamed class could no longer be found when an
// existing file is loaded. A changed schema number likewise needs a gate for the files already
// written, like those tested above.
TEST(ArchivedClasses, RegisteredWithTheirStoredNamesAndSchemas)
{
    const struct {
        const char* name;
        std::uint32_t schema;
        bool versionable;
        const char* base;
    } classes[] = {
        { "ReferenceItem", 2, true, "ScriptItem" },
        { "ScriptItem", 1, false, nullptr },
        { "Summary", 3, true, nullptr },
        { "TemplateBinding", 1, true, "ScriptItem" },
        { "ValueListDataSource", 1, false, "VariableDataSource" },
        { "Variable", 1, false, nullptr },
        { "VariableDataSource", 1, false, "ScriptItem" },
        { "VariableValueSet", 2, true, nullptr },
    };
    for (const auto& c : classes) {
        SCOPED_TRACE(c.name);
        const RuntimeClass* runtimeClass = ClassRegistry::find(c.name);
        ASSERT_NE(runtimeClass, nullptr);
        EXPECT_EQ(runtimeClass->currentSchema(), c.schema);
        EXPECT_EQ(runtimeClass->isVersionable(), c.versionable);
        // A missing base becomes an empty string on both sides, so classes without one compare
        // equal and no string is built from a null pointer.
        EXPECT_EQ(runtimeClass->base ? runtimeClass->base->name : std::string(), c.base ? c.base : "");
        // Loading creates objects from the name alone. The new object must report the same name,
        // or it would be stored again as another class.
        const auto object = ClassRegistry::create(c.name);
        ASSERT_TRUE(object);
        EXPECT_EQ(object->getRuntimeClass().name, c.name);
    }
}

// The mapped flag is set to true before the store, so the false expected from schema 1 shows that
// this file does not hold it. The other fields and the child must load alike under both schemas.
TEST(ReferenceItem, StoresItsReferenceAndMappedFromSchemaTwo)
{
    for (const auto form : BOTH_FORMS) {
        for (const std::uint32_t schema : { 1u, 2u }) {
            SCOPED_TRACE(testing::Message() << formName(form) << " schema " << schema);
            TestDocument document;
            ReferenceItem reference(&document);
            reference.setReferenceId(L"REQ-7");
            reference.setType(L"requirement");
            reference.setTitle(L"Log in & out");
            reference.setMapped(true);
            reference.addItem(std::make_unique<TreeLeaf>(&document));
            auto bytes = storeForced(form, document, reference,
                WrittenFormat { WrittenFormat::CURRENT_DOCUMENT_VERSION, 0, { { "ReferenceItem", schema } } });
            bytes = forceStoredSchema(form, bytes, "ReferenceItem", schema);
            TestDocument target;
            const auto loaded = loadOne<ReferenceItem>(form, bytes, target);
            ASSERT_TRUE(loaded);
            EXPECT_EQ(loaded->getReferenceId(), L"REQ-7");
            EXPECT_EQ(loaded->getType(), L"requirement");
            EXPECT_EQ(loaded->getTitle(), L"Log in & out");
            EXPECT_EQ(loaded->getMapped(), schema > 1);
            EXPECT_EQ(loaded->getChildCount(), 1u);
            // The expected XML is the same for both schemas because the mapped flag is not part of
            // it. The id is filled in from the loaded item since it is not a fixed number, and the
            // ampersand in the title must come out escaped.
            EXPECT_EQ(loaded->toXml(),
                format(
                    L"<Id>%d</Id>\n<refId>REQ-7</refId>\n<title>Log in &amp; out</title>\n<type>requirement</type>\n",
                    loaded->getId()));
        }
    }
}
