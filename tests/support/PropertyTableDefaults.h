#pragma once
// Checks that a class's property table and its new objects agree on the defaults.

#include "core/model/PropertyTable.h"

#include "base/Text.h"

#include <gtest/gtest.h>

#include <string>
#include <type_traits>
#include <variant>

namespace ostrel::test {

// A table's default must be what a new object holds: loading an older file gives it.
template <typename Owner, typename Object = Owner> void expectDefaultsOfNewObject(const char* name)
{
    SCOPED_TRACE(name);
    const Object fresh;
    for (const auto& property : Owner::propertyTable().properties()) {
        if (!property.isProperty())
            continue;
        SCOPED_TRACE(toUtf8(property.name));
        std::visit(
            [&](auto* value) {
                using T = std::remove_pointer_t<decltype(value)>;
                if constexpr (std::is_same_v<T, std::wstring>)
                    EXPECT_EQ(*value, std::get<std::wstring_view>(property.defaultValue));
                else
                    EXPECT_EQ(*value, std::get<T>(property.defaultValue));
            },
            property.memberOf(fresh));
    }
}

} // namespace ostrel::test
