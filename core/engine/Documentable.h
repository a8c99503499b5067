#pragma once
// The name and documentation that playable items and the root script carry (properties
// "itemName" and "documentation").

#include "core/model/RarePart.h"

#include <string>

namespace ostrel {

class Documentable {
public:
    [[nodiscard]] const std::wstring& getItemName() const { return texts().itemName; }
    void setItemName(std::wstring name) { setText<&Texts::itemName>(std::move(name)); }
    [[nodiscard]] const std::wstring& getDocumentation() const { return texts().documentation; }
    void setDocumentation(std::wstring text) { setText<&Texts::documentation>(std::move(text)); }

protected:
    // Made on the first text that is not empty: a script holds many thousand items, and most of
    // them are neither named nor documented.
    struct Texts {
        std::wstring itemName;
        std::wstring documentation;
    };
    // A member of the part for the property tables of the classes deriving from this one (see PartUse).
    template <auto Field, typename Owner> static std::wstring* textField(Owner& owner, PartUse use)
    {
        Documentable& documented = owner;
        return documented.m_texts.template field<Field>(use);
    }

private:
    [[nodiscard]] const Texts& texts() const { return m_texts.get(); }
    template <auto Field> void setText(std::wstring text) { m_texts.template set<Field>(std::move(text)); }

    RarePart<Texts> m_texts;
};

} // namespace ostrel
