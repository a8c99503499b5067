#pragma once
// The name and value pairs that execution records and play contexts store for their variables.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace ostrel {

class CXArchive;

using NameValueMap = std::map<std::wstring, std::wstring>;

// Each pair as two texts, under nameKey and "value".
void writeNameValuePairs(CXArchive& archive, const NameValueMap& pairs, std::wstring_view nameKey = L"name");
// Up to count pairs into the map. The XML form stops where the data ends, so that a count that
// promises more than the file holds cannot keep the reader looping.
void readNameValuePairs(
    CXArchive& archive, NameValueMap& pairs, std::uint32_t count, std::wstring_view nameKey = L"name");

} // namespace ostrel
