/*
 * Registers and serializes the item classes used by the archive tests. Constructing an item
 * declares its class's named properties once, and serializePayload() then moves them by name
 * through the archive. TreeNode adds two fields that depend on the schema, read and written in one
 * fixed order. SkipFilter picks out a class by its registered name.
 */
#include "tests/core/model/TreeItems.h"

#include "core/archive/CXArchive.h"
#include "core/model/ExportSource.h"
#include "core/model/WrittenFormat.h"

#include <mutex>

namespace ostrel::test {

OSTREL_IMPLEMENT_SERIAL(TreeNode, "TreeNode", 3 | VERSIONABLE_SCHEMA, &ScriptItem::s_runtimeClass)
OSTREL_IMPLEMENT_SERIAL(TreeLeaf, "TreeLeaf", 1, &ScriptItem::s_runtimeClass)
OSTREL_IMPLEMENT_SERIAL(TreeSkipped, "TreeSkipped", 1, &TreeLeaf::s_runtimeClass)

TreeNode::TreeNode()
    : Summarizable(this)
{
    declareProperties();
}

TreeNode::TreeNode(ScriptDocument* document)
    : ScriptItem(document)
    , Summarizable(this)
{
    declareProperties();
}

void TreeNode::declareProperties()
{
    // Properties are registered by member pointer, which serves all instances, so the first
    // construction does it for the class, even with several threads.
    static std::once_flag s_declared;
    std::call_once(s_declared, [this] {
        registerItemType(L"TreeNode");
        registerProperty(L"TreeNode", L"label", &TreeNode::m_label);
        registerProperty(L"TreeNode", L"count", &TreeNode::m_count);
        registerProperty(L"TreeNode", L"enabled", &TreeNode::m_enabled);
        // Registered but missing from the payload list below, so its value is not written there.
        registerProperty(L"TreeNode", L"isInherited", &TreeNode::m_inherited);
        registerProperty(L"TreeNode", L"small", &TreeNode::m_small);
        registerProperty(L"TreeNode", L"when", &TreeNode::m_when);
        registerProperty(L"TreeNode", L"mask", &TreeNode::m_mask);
    });
}

std::wstring TreeNode::toXml() const { return ScriptItem::toXml() + toXmlElement(L"Label", m_label); }

void TreeNode::serializePayload(CXArchive& archive, unsigned /*version*/)
{
    static constexpr std::wstring_view PROPERTIES[] = { L"label", L"count", L"enabled", L"small", L"when", L"mask" };
    if (archive.isStoring()) {
        // Older schemas can be written too: schema 1 gets neither field, 2 gets the ratio, 3 gets
        // both.
        const std::uint32_t schema = writtenSchema(s_runtimeClass);
        for (const auto name : PROPERTIES)
            out(archive, name);
        if (schema >= 2)
            archive.out(L"ratio", m_ratio);
        if (schema >= 3)
            archive.out(L"tags", m_tags);
        return;
    }
    // Kept for the tests to inspect. Fields newer than this schema are not read and keep the
    // values they had.
    m_schemaSeen = archive.getObjectSchema();
    for (const auto name : PROPERTIES)
        in(archive, name);
    if (m_schemaSeen >= 2)
        archive.in(L"ratio", m_ratio);
    if (m_schemaSeen >= 3)
        archive.in(L"tags", m_tags);
}

TreeLeaf::TreeLeaf() { declareProperties(); }

TreeLeaf::TreeLeaf(ScriptDocument* document)
    : ScriptItem(document)
{
    declareProperties();
}

void TreeLeaf::declareProperties()
{
    static std::once_flag s_declared;
    std::call_once(s_declared, [this] {
        registerItemType(L"TreeLeaf");
        registerProperty(L"TreeLeaf", L"text", &TreeLeaf::m_text);
    });
}

void TreeLeaf::serializePayload(CXArchive& archive, unsigned /*version*/) { io(archive, L"text"); }

// Compares the exact name, so the base class TreeLeaf is not excluded.
bool SkipFilter::excludesClass(const RuntimeClass& runtimeClass) const { return runtimeClass.name == "TreeSkipped"; }

bool SkipFilter::excludes(const ExportItem& item) const { return item.getClassName() == "TreeSkipped"; }

} // namespace ostrel::test
