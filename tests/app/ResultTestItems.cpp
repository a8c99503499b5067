/*
 * Allows two of the test item classes as result items during static initialization, and turns
 * spaced hex text into the raw bytes of hand-written messages.
 */
#include "ResultTestItems.h"

#include "app/loadtest/ResultsProtocol.h"

#include <cstdlib>

namespace ostrel::test {

OSTREL_IMPLEMENT_SERIAL(ResultTestItem, "ResultTestItem", 1)
OSTREL_IMPLEMENT_SERIAL(PlayedTestItem, "PlayedTestItem", 1)
OSTREL_IMPLEMENT_SERIAL(SummarizedRecord, "SummarizedRecord", 1)

namespace {
// Test records travel like real result records.
[[maybe_unused]] const bool s_allowed
    = (allowResultItemClass("ResultTestItem"), allowResultItemClass("SummarizedRecord"), true);
} // namespace

std::string hexBytes(std::string_view hex)
{
    std::string bytes;
    for (std::size_t i = 0; i < hex.size();) {
        if (hex[i] == ' ') {
            ++i;
            continue;
        }
        // Two digits make one byte, so "0C 00" gives 12 and 0. Spaces are skipped only between
        // pairs, and a lone last digit still makes a byte: "FFF" gives 255 and 15.
        bytes.push_back(static_cast<char>(std::strtoul(std::string(hex.substr(i, 2)).c_str(), nullptr, 16)));
        i += 2;
    }
    return bytes;
}

} // namespace ostrel::test
