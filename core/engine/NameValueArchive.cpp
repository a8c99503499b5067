/*
 * Stores a string map as alternating name and value texts; the count is the caller's to write and
 * read, since neither function handles it.
 */
#include "core/engine/NameValueArchive.h"

#include "core/archive/CXArchive.h"

namespace ostrel {

void writeNameValuePairs(CXArchive& archive, const NameValueMap& pairs, std::wstring_view nameKey)
{
    for (const auto& [name, value] : pairs) {
        archive.out(nameKey, name);
        archive.out(L"value", value);
    }
}

void readNameValuePairs(CXArchive& archive, NameValueMap& pairs, std::uint32_t count, std::wstring_view nameKey)
{
    for (std::uint32_t i = 0; i < count && archive.hasElement(nameKey); ++i) {
        std::wstring name;
        std::wstring value;
        archive.in(nameKey, name);
        archive.in(L"value", value);
        // A repeated name overwrites the earlier value, including one already in the caller's map.
        pairs[std::move(name)] = std::move(value);
    }
}

} // namespace ostrel
