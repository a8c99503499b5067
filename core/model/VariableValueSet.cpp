/*
 * Steps through a list of values with one running position, converting each value as it is taken,
 * and stores and loads the list. nextValue moves the position, isExhausted compares it with the
 * number of values, and the overflowed flag remembers that the end was reached until reset clears
 * both. Position and flag are not stored; they belong to the current run.
 */
#include "core/model/VariableValueSet.h"

#include "core/archive/CXArchive.h"
#include "base/Text.h"
#include "core/model/WrittenFormat.h"

#include <cerrno>
#include <cstdio>
#include <cwchar>
#include <cwctype>

namespace ostrel {

OSTREL_IMPLEMENT_SERIAL(VariableValueSet, "VariableValueSet", 2 | VERSIONABLE_SCHEMA)

namespace {
bool isBlank(const std::wstring& text)
{
    for (const wchar_t c : text)
        if (!std::iswspace(static_cast<wint_t>(c)))
            return false;
    return true;
}
} // namespace

void VariableValueSet::reset()
{
    m_sequenceNum = 0;
    m_overflowed = false;
}

bool VariableValueSet::isExhausted() const
{
    // With 3 values this turns true after the third was taken (position 3). An empty set is
    // exhausted at position 0 already.
    return m_sequenceNum >= 0 && static_cast<std::size_t>(m_sequenceNum) >= m_values.size();
}

std::wstring VariableValueSet::nextValue()
{
    if (m_values.empty()) {
        m_overflowed = true;
        return {};
    }
    // The position keeps counting past the end and the remainder picks the value: with 3 values,
    // position 4 gives value 1. As an unsigned number even a negative position gives a valid
    // index.
    const std::wstring& value = m_values[static_cast<std::uint32_t>(m_sequenceNum) % m_values.size()];
    // Wraps like the 32-bit counter it has always been rather than overflowing.
    m_sequenceNum = static_cast<int>(static_cast<std::uint32_t>(m_sequenceNum) + 1u);
    // Taking the last value already sets the flag, not the first repeat after it.
    if (isExhausted())
        m_overflowed = true;
    return convert(value);
}

std::wstring VariableValueSet::convert(const std::wstring& text) const
{
    switch (m_conversionType) {
    case NONE:
        return text;
    case INTEGER: {
        // Blank text is handled first, since the scan would find no digits and report a conversion
        // error.
        if (isBlank(text))
            return L"0";
        wchar_t* end = nullptr;
        errno = 0;
        const long long number = std::wcstoll(text.c_str(), &end, 10);
        if (end == text.c_str())
            return std::wstring(CONVERSION_ERROR);
        return format(L"%d", static_cast<std::int64_t>(number));
    }
    case FLOAT: {
        if (isBlank(text))
            return L"0.000000";
        wchar_t* end = nullptr;
        // Single precision shows in the result: "16777217" becomes "16777216.000000".
        const float number = std::wcstof(text.c_str(), &end);
        if (end == text.c_str())
            return std::wstring(CONVERSION_ERROR);
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, "%f", static_cast<double>(number));
        return fromUtf8(buffer);
    }
    default:
        return std::wstring(UNKNOWN_CONVERSION);
    }
}

void VariableValueSet::Serialize(CXArchive& archive)
{
    if (archive.isStoring()) {
        archive.out(L"name", m_name).out(L"type", m_conversionType);
        // Schema 1 ends after the type. Each early return here has its counterpart in the load
        // half, and both must stop at the same field.
        if (writtenSchema(s_runtimeClass) <= 1)
            return;
        archive.out(L"saveValues", m_saveValues);
        if (!m_saveValues)
            return;
        archive.out(L"count", static_cast<std::int32_t>(m_values.size()));
        for (const auto& value : m_values)
            archive.out(L"value", value);
        return;
    }
    const std::uint32_t schema = archive.getObjectSchema();
    archive.in(L"name", m_name).in(L"type", m_conversionType);
    if (schema <= 1)
        return;
    archive.in(L"saveValues", m_saveValues);
    if (!m_saveValues)
        return;
    std::int32_t count = 0;
    archive.in(L"count", count);
    // The (XML) data may hold fewer values than its count promises: an absent value would read
    // as an empty one, again and again.
    for (std::int32_t i = 0; i < count && archive.hasElement(L"value"); ++i) {
        std::wstring value;
        archive.in(L"value", value);
        // Values are added to those already held, so load into an empty set.
        m_values.push_back(std::move(value));
    }
}

} // namespace ostrel
