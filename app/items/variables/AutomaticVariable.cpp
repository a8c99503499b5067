/*
 * Archives, copies and creates by type number a marker that carries a variable's name.
 */
#include "app/items/variables/AutomaticVariable.h"

#include "core/archive/CXArchive.h"

namespace ostrel {

AutomaticVariable::AutomaticVariable(std::wstring name, ScriptDocument* document)
    : m_name(std::move(name))
    , m_document(document)
{
}

void AutomaticVariable::serialize(CXArchive& archive)
{
    if (archive.isStoring()) {
        archive.out(L"name", m_name);
        return;
    }
    archive.in(L"name", m_name);
    m_document = archive.getDocument();
}

std::unique_ptr<PlayHandler> AutomaticVariable::clone(const VariableMap* variables) const
{
    // The copy gets no document, and its variable map is the pointer the caller passes, not this
    // object's.
    auto copy = std::make_unique<AutomaticVariable>(m_name, nullptr);
    copy->setVariables(variables);
    return copy;
}

std::unique_ptr<PlayHandler> createPlayHandler(std::int32_t type)
{
    if (type == AutomaticVariable::TYPE)
        return std::make_unique<AutomaticVariable>();
    // A type number other than 5 gives null, so callers must check.
    return nullptr;
}

} // namespace ostrel
