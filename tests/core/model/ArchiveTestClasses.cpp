/*
 * Stores and reads the fields of the small test classes. Each Serialize handles both directions,
 * and the reading side must take the fields in the order the storing side wrote them. The
 * registrations at the end tie each class to its archive name and schema.
 */
#include "ArchiveTestClasses.h"

namespace ostrel::test {

void ArchiveValue::Serialize(CXArchive& archive)
{
    if (archive.isStoring()) {
        archive.out(L"name", m_name).out(L"number", m_number);
    } else {
        m_schemaSeen = archive.getObjectSchema();
        archive.in(L"name", m_name).in(L"number", m_number);
    }
}

void ArchiveVersioned::Serialize(CXArchive& archive)
{
    if (archive.isStoring()) {
        archive.out(L"base", m_base).out(L"extra", m_extra);
    } else {
        m_schemaSeen = archive.getObjectSchema();
        archive.in(L"base", m_base);
        // Data from before schema 3 has no "extra" to read, so the member keeps the value it had.
        if (m_schemaSeen >= 3)
            archive.in(L"extra", m_extra);
    }
}

void ArchiveNode::Serialize(CXArchive& archive)
{
    if (archive.isStoring()) {
        // The count goes ahead of the group because the reader needs it to know how many children
        // to take. Each child is stored through this same method, so a tree is written depth
        // first.
        archive.out(L"label", m_label).out(L"count", static_cast<std::int32_t>(m_children.size()));
        archive.nest(L"children");
        for (const auto& child : m_children)
            archive.out(child);
        archive.unnest();
    } else {
        std::int32_t count = 0;
        archive.in(L"label", m_label).in(L"count", count);
        if (archive.nest(L"children")) {
            for (std::int32_t i = 0; i < count; ++i) {
                std::unique_ptr<ArchiveNode> child;
                archive.in(child);
                m_children.push_back(std::move(child));
            }
        }
        archive.unnest();
    }
}

void ArchiveHolder::Serialize(CXArchive& archive)
{
    if (archive.isStoring())
        archive.out(m_first).out(m_second);
    else
        archive.in(m_first).in(m_second);
}

// The schema given here is the one written with new objects. The versionable flag lets
// ArchiveVersioned also read data stored under another schema.
OSTREL_IMPLEMENT_SERIAL(ArchiveValue, "ArchiveValue", 1)
OSTREL_IMPLEMENT_SERIAL(ExampleVariable, "TestVari", 1)
OSTREL_IMPLEMENT_SERIAL(ArchiveVersioned, "ArchiveVersioned", 3 | VERSIONABLE_SCHEMA)
OSTREL_IMPLEMENT_SERIAL(ArchiveNode, "ArchiveNode", 1)
OSTREL_IMPLEMENT_SERIAL(ArchiveHolder, "ArchiveHolder", 1)
OSTREL_IMPLEMENT_SERIAL(ArchiveUnstorable, "ArchiveUnstorable", NOT_SERIALIZABLE_SCHEMA)

} // namespace ostrel::test
