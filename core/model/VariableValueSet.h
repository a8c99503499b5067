#pragma once
// The values a data source hands out for one variable name, in order. Play steps through them
// with nextValue: the values repeat from the first once the last was taken, and the set stays
// "overflowed" from then on until reset. Values can be converted to integers or decimals as they
// are taken.

#include "core/archive/Persistent.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel {

class VariableValueSet : public Persistent {
    OSTREL_DECLARE_SERIAL(VariableValueSet)
public:
    // Stored as an unsigned number: 0 none, 1 integer, 2 float.
    enum ConversionType : std::uint32_t { NONE = 0, INTEGER = 1, FLOAT = 2 };
    static constexpr std::wstring_view CONVERSION_ERROR = L"Conversion error!";
    static constexpr std::wstring_view UNKNOWN_CONVERSION = L"Error: unknown conversion type!";

    VariableValueSet() = default;
    explicit VariableValueSet(std::wstring name)
        : m_name(std::move(name))
    {
    }

    void addValue(std::wstring value) { m_values.push_back(std::move(value)); }
    // Removes the values; the position and the overflowed flag stay.
    void clear() { m_values.clear(); }
    [[nodiscard]] std::size_t getCount() const { return m_values.size(); }
    // A copy of value i (i below the count).
    [[nodiscard]] std::wstring operator[](std::size_t i) const { return m_values.at(i); }
    [[nodiscard]] const std::wstring& getName() const { return m_name; }
    void setConversionType(std::uint32_t type) { m_conversionType = type; }
    [[nodiscard]] std::uint32_t getConversionType() const { return m_conversionType; }
    [[nodiscard]] int getSequenceNum() const { return m_sequenceNum; }
    void setSequenceNum(int sequenceNum) { m_sequenceNum = sequenceNum; }
    [[nodiscard]] bool getSaveValues() const { return m_saveValues; }
    void setSaveValues(bool saveValues) { m_saveValues = saveValues; }
    // Back to the first value, not overflowed.
    void reset();
    [[nodiscard]] bool isOverflowed() const { return m_overflowed; }
    // True once as many values were taken as there are.
    [[nodiscard]] virtual bool isExhausted() const;

    // The next value (cycling), converted; the empty text when there are none (then overflowed).
    std::wstring nextValue();
    // The text through the set's conversion: integers as "%d" of a 64-bit scan ("007" -> "7",
    // "12abc" -> "12", blank -> "0"), floats as "%f" of a single-precision scan (blank ->
    // "0.000000"); CONVERSION_ERROR when the text does not start with a number.
    [[nodiscard]] std::wstring convert(const std::wstring& text) const;

    // "name", "type", "saveValues", then "count" and the "value"s when saveValues is set (stored
    // schema 2 on; a schema-1 set has no values).
    void Serialize(CXArchive& archive) override;

private:
    int m_sequenceNum = 0;
    std::uint32_t m_conversionType = NONE;
    std::wstring m_name;
    bool m_saveValues = false;
    bool m_overflowed = false;
    std::vector<std::wstring> m_values;
};

} // namespace ostrel
