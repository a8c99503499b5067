#pragma once
// The name and documentation that playable items and the root script carry (properties
// "itemName" and "documentation").

#include <string>

namespace ostrel {

class Documentable {
public:
    [[nodiscard]] const std::wstring& getItemName() const { return m_itemName; }
    void setItemName(std::wstring name) { m_itemName = std::move(name); }
    [[nodiscard]] const std::wstring& getDocumentation() const { return m_documentation; }
    void setDocumentation(std::wstring text) { m_documentation = std::move(text); }

protected:
    std::wstring m_itemName;
    std::wstring m_documentation;
};

} // namespace ostrel
