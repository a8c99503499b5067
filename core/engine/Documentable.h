#pragma once
// The name and documentation that playable items and the root script carry (properties
// "itemName" and "documentation").

#include "core/model/PropertyTable.h"

#include <memory>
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
        Texts& part = use == PartUse::Make ? documented.makeTexts() : const_cast<Texts&>(documented.texts());
        return &(part.*Field);
    }

private:
    // The part, or empty texts when it was never made.
    [[nodiscard]] const Texts& texts() const
    {
        static const Texts none;
        return m_texts ? *m_texts : none;
    }
    Texts& makeTexts()
    {
        if (!m_texts)
            m_texts = std::make_unique<Texts>();
        return *m_texts;
    }
    template <auto Field> void setText(std::wstring text)
    {
        if (m_texts || !text.empty())
            makeTexts().*Field = std::move(text);
    }

    std::unique_ptr<Texts> m_texts;
};

} // namespace ostrel
