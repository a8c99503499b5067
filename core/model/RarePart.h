#pragma once
// Fields few objects set, kept in a part of their own that is made on the first value other than
// its default: a script holds many thousand items, and each would otherwise carry all of them.
// Reading never makes the part; without it, readers see a part holding the defaults.

#include "core/model/PropertyTable.h"

#include <memory>
#include <type_traits>
#include <utility>

namespace ostrel {

template <typename Part> class RarePart {
public:
    // The part, or the defaults when it was never made.
    [[nodiscard]] const Part& get() const
    {
        static const Part defaults;
        return m_part ? *m_part : defaults;
    }
    Part& make()
    {
        if (!m_part)
            m_part = std::make_unique<Part>();
        return *m_part;
    }
    // A default given while there is no part leaves it without one.
    template <auto Field, typename Value> void set(Value&& value)
    {
        if (m_part || value != std::remove_cvref_t<Value> {})
            make().*Field = std::forward<Value>(value);
    }
    // The part's member for a property table (see PartUse): Peek answers the defaults' member,
    // which is only read.
    template <auto Field> auto* field(PartUse use)
    {
        Part& part = use == PartUse::Make ? make() : const_cast<Part&>(get());
        return &(part.*Field);
    }

private:
    std::unique_ptr<Part> m_part;
};

} // namespace ostrel
