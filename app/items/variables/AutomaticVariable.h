#pragma once
// Marks a variable for the auto-increment of older scripts (switched on and off from the variable
// list, which warns that it is deprecated). It holds only the variable's name: no play step acts
// on it, values come from setters, data sources and increment items.

#include "app/items/variables/PlayHandler.h"

#include <string>

namespace ostrel {

class AutomaticVariable : public PlayHandler {
public:
    static constexpr std::int32_t TYPE = 5;

    AutomaticVariable() = default;
    // `document` is not owned and may be null.
    AutomaticVariable(std::wstring name, ScriptDocument* document);

    // Reading takes the name and, as the document, the archive's document.
    void serialize(CXArchive& archive) override;
    [[nodiscard]] std::int32_t getType() const override { return TYPE; }
    [[nodiscard]] std::unique_ptr<PlayHandler> clone(const VariableMap* variables) const override;
    void setVariables(const VariableMap* variables) override { m_variables = variables; }

    [[nodiscard]] const std::wstring& getName() const { return m_name; }
    [[nodiscard]] const VariableMap* getVariables() const { return m_variables; }
    [[nodiscard]] ScriptDocument* getDocument() const { return m_document; }

private:
    std::wstring m_name;
    const VariableMap* m_variables = nullptr;
    ScriptDocument* m_document = nullptr;
};

} // namespace ostrel
