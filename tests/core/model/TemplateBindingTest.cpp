// Tool files behind placeholders, and undo records replaying their archived snapshot.
#include "core/archive/ByteStream.h"
#include "core/archive/CXMLArchive.h"
#include "base/GenericException.h"
#include "core/model/TemplateBinding.h"
#include "core/model/Undo.h"

#include "tests/core/model/TreeItems.h"
#include "tests/support/TestDocument.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

using namespace ostrel;
using namespace ostrel::test;

namespace {

// A tool file: no declaration, the item inside "WebScriptTool" after its display name.
void writeToolFile(
    const std::filesystem::path& path, ScriptItem& item, std::wstring_view root = TemplateBinding::TOOL_ELEMENT)
{
    // The test folders start out empty, and opening the file would not create the missing folders
    // on its path.
    std::filesystem::create_directories(path.parent_path());
    FileStream file(path, FileMode::Write);
    CXMLArchive ar(file, ArchiveMode::Store);
    ar.nest(root);
    ar.out(L"DisplayName", std::wstring(L"My tool"));
    ar.out(&item);
    ar.unnest();
    // Closed explicitly while the file stream is still open, so that the archive is finished
    // before the stream goes away.
    ar.close();
}

// Points XDG_DATA_HOME at a test folder for one scope and then restores it. The variable belongs
// to the whole process, so scopes must nest and no other thread should read the environment
// meanwhile.
class ScopedDataHome {
public:
    explicit ScopedDataHome(const std::filesystem::path& folder)
    {
        // The value is copied because the pointer from getenv may become invalid once setenv
        // changes the variable.
        if (const char* old = std::getenv("XDG_DATA_HOME"))
            m_old = old;
        ::setenv("XDG_DATA_HOME", folder.c_str(), 1);
    }
    ~ScopedDataHome()
    {
        if (m_old)
            ::setenv("XDG_DATA_HOME", m_old->c_str(), 1);
        else
            ::unsetenv("XDG_DATA_HOME");
    }

private:
    // Empty means the variable was not set at all, which differs from being set to an empty
    // string: the destructor then removes it.
    std::optional<std::string> m_old;
};

} // namespace

TEST(TemplateBinding, LoadsToolFilesNextToTheScriptOrFromTheToolsFolder)
{
    TempDir dir;
    // Declared after the folder, so the environment is restored before the folder object is
    // destroyed.
    ScopedDataHome dataHome(dir.path() / "data");
    TestDocument document;
    TreeNode tool(&document);
    tool.m_label = L"tool";
    tool.addItem(std::make_unique<TreeLeaf>(&document));
    writeToolFile(dir.file("scripts/tools/near.oxt"), tool);
    writeToolFile(dir.path() / "data" / "Ostrel Tools" / "far.oxt", tool);
    // A bare name is a tool saved in the toolbox: the toolbox's file wins over a namesake beside
    // the script; a bare name the toolbox lacks is still found beside the script.
    writeToolFile(dir.path() / "data" / "Ostrel Tools" / "both.oxt", tool);
    writeToolFile(dir.file("scripts/both.oxt"), tool);
    writeToolFile(dir.file("scripts/beside.oxt"), tool);
    const std::wstring script = (dir.path() / "scripts" / "script.ol").wstring();

    const struct {
        const wchar_t* sourceFile;
        std::filesystem::path expectedFile;
    } cases[] = {
        { L"tools\\near.oxt", dir.file("scripts/tools/near.oxt") },
        { L"tools/near.oxt", dir.file("scripts/tools/near.oxt") },
        { L"far.oxt", dir.path() / "data" / "Ostrel Tools" / "far.oxt" },
        { L"both.oxt", dir.path() / "data" / "Ostrel Tools" / "both.oxt" },
        { L"beside.oxt", dir.file("scripts/beside.oxt") },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(toUtf8(c.sourceFile));
        TemplateBinding binding(&document, c.sourceFile);
        // Both paths are normalised first, so redundant separators or dot segments make no
        // difference.
        EXPECT_EQ(
            std::filesystem::path(binding.resolvePath(script)).lexically_normal(), c.expectedFile.lexically_normal());
        const auto item = binding.load(script);
        const auto* node = dynamic_cast<const TreeNode*>(item.get());
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->m_label, L"tool");
        EXPECT_EQ(node->getExternalSource(), c.sourceFile) << "the path as written";
        EXPECT_NE(node->getId(), tool.getId()) << "fresh ids";
        ASSERT_EQ(node->getChildCount(), 1u);
        EXPECT_NE(node->getSubItems()[0]->getId(), tool.getSubItems()[0]->getId());
        // Loading also registers the item with the document under its new id, not the one stored
        // in the file.
        EXPECT_EQ(document.findCachedItem(node->getId()), node);
    }

    TemplateBinding missing(&document, L"none.oxt");
    try {
        (void)missing.load(script);
        ADD_FAILURE() << "no MissingTemplateException";
    } catch (const MissingTemplateException& e) {
        // A bare name found in neither place still resolves, to its path in the toolbox, and the
        // exception reports that path.
        EXPECT_EQ(e.getPath(), missing.resolvePath(script));
        EXPECT_NE(e.getPath().find(L"Ostrel Tools"), std::wstring::npos);
    }

    // A template file has another root: refused instead of misread.
    writeToolFile(dir.file("scripts/template.oxt"), tool, L"WebScriptTemplate");
    TemplateBinding notATool(&document, L"template.oxt");
    EXPECT_THROW((void)notATool.load(script), ArchiveException);
}

TEST(TemplateBinding, ExternalItemsGoOutAndComeBackThroughTheirFile)
{
    TempDir dir;
    ScopedDataHome dataHome(dir.path());
    TestDocument document;
    TreeLeaf tool(&document);
    tool.m_text = L"from the file";
    // The file lies in the toolbox folder, so its bare name resolves without a script beside it.
    writeToolFile(dir.path() / "Ostrel Tools" / "t.oxt", tool);

    TreeLeaf external(&document);
    // The two texts differ to show which one survives the round trip: the copy in memory is not
    // written, only a reference to its file.
    external.m_text = L"edited copy";
    external.setExternalSource(L"t.oxt");
    CByteArrayStream stream;
    {
        CXMLArchive ar(stream, ArchiveMode::Store);
        ar.setDocument(&document);
        external.out_ex(ar);
        EXPECT_EQ(ar.getPlaceholders().size(), 1u);
        ar.close();
    }
    const std::string text(stream.GetBytes().begin(), stream.GetBytes().end());
    // The external source is the whole content; neither the text nor the id of the item is stored.
    EXPECT_EQ(text, "<TemplateBinding v='1'>\n\t<sourceFile>t.oxt</sourceFile>\n</TemplateBinding>\n");
    stream.seek(0, SeekOrigin::Begin);
    CXMLArchive ar(stream, ArchiveMode::Load);
    ar.setDocument(&document);
    const auto item = ScriptItem::in_ex(ar);
    const auto* leaf = dynamic_cast<const TreeLeaf*>(item.get());
    ASSERT_NE(leaf, nullptr);
    EXPECT_EQ(leaf->m_text, L"from the file");
    EXPECT_EQ(leaf->getExternalSource(), L"t.oxt");
}

namespace {

// Puts a deleted item back under its former parent; its inverse deletes it again.
class RestoreItemUndo : public Undo {
public:
    RestoreItemUndo(ScriptItem& item, long parentId, Chained chained = Chained::No)
        : Undo(chained)
    {
        // Everything needed later is archived here, so the record keeps no reference to the item.
        // The parent id comes first, and apply() has to read in the same order.
        snapshot().out(L"parent", static_cast<std::int32_t>(parentId));
        snapshot().out(&item);
    }

protected:
    std::shared_ptr<Undo> apply(CXArchive& archive, ScriptDocument& document) override;
};

// Needs only the id, so it writes nothing to the snapshot and ignores the archive given to
// apply().
class DeleteItemUndo : public Undo {
public:
    explicit DeleteItemUndo(long id)
        : m_id(id)
    {
    }

protected:
    std::shared_ptr<Undo> apply(CXArchive& /*archive*/, ScriptDocument& document) override
    {
        // Ownership passes to this local. The inverse archives the item in its constructor, before
        // the local is destroyed on return; if nothing was removed, there is no inverse.
        auto removed = document.getScript()->removeItem(m_id);
        const long parentId = removed ? document.getScript()->getId() : 0;
        return removed ? std::make_shared<RestoreItemUndo>(*removed, parentId) : nullptr;
    }

private:
    long m_id;
};

std::shared_ptr<Undo> RestoreItemUndo::apply(CXArchive& archive, ScriptDocument& document)
{
    std::int32_t parentId = 0;
    archive.in(L"parent", parentId);
    std::unique_ptr<ScriptItem> item;
    archive.in(item);
    ScriptItem* parent = document.getScript()->find(parentId);
    // Without an item or a parent to put it under, nothing changes and no inverse is returned.
    if (!item || !parent)
        return nullptr;
    // Read before the move, which leaves the pointer empty.
    const long id = item->getId();
    parent->addItem(std::move(item));
    return std::make_shared<DeleteItemUndo>(id);
}

} // namespace

TEST(Undo, ReplaysTheArchivedSnapshotIntoTheDocument)
{
    TestDocument document;
    auto& node = static_cast<TreeNode&>(*document.root().addItem(std::make_unique<TreeNode>(&document)));
    node.m_label = L"deleted";
    node.addItem(std::make_unique<TreeLeaf>(&document));
    const long id = node.getId();
    const long childId = node.getSubItems()[0]->getId();

    auto removed = document.root().removeItem(id);
    RestoreItemUndo record(*removed, document.root().getId(), Undo::Chained::Yes);
    // Destroys the only live copy, so what comes back can only have been rebuilt from the
    // snapshot.
    removed.reset();
    ASSERT_EQ(document.root().find(id), nullptr);

    const auto inverse = record.undo(document);
    const auto* restored = dynamic_cast<const TreeNode*>(document.root().find(id));
    ASSERT_NE(restored, nullptr) << "restored under its old id";
    EXPECT_EQ(restored->m_label, L"deleted");
    EXPECT_NE(document.root().find(childId), nullptr);
    ASSERT_TRUE(inverse);
    // apply() creates the delete record without passing a chained argument; the flag is expected
    // to carry over from the record being undone.
    EXPECT_TRUE(inverse->isChained());

    // Undoing the inverse deletes the item again and yields a new restore record, whose own undo
    // then brings it back: restore, delete, restore.
    const auto redo = inverse->undo(document);
    EXPECT_EQ(document.root().find(id), nullptr);
    ASSERT_TRUE(redo);
    (void)redo->undo(document);
    EXPECT_NE(document.root().find(id), nullptr);
}
