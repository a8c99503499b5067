/*
 * Decides whether a text matches a stored filter: isFiltered reads the preference on each call,
 * has rebuild compile it again when it has changed, then tries the expressions in stored order
 * until one is found.
 */
#include "app/browserhost/RecordFilters.h"

#include "base/Logging.h"
#include "core/model/PreferenceSource.h"

#include <boost/regex.hpp>

#include <optional>
#include <string>
#include <vector>

namespace ostrel {

namespace {

log4cpp::Category& recordFiltersLog = logCategory("RecordFilters");

struct Cache {
    std::optional<std::wstring> source; // the preference text the expressions were built from
    std::vector<boost::wregex> expressions;
};

Cache& cache()
{
    static Cache s_cache;
    return s_cache;
}

void rebuild(Cache& cached, const std::wstring& text)
{
    cached.expressions.clear();
    // Noted before the pieces are compiled, so an invalid piece is warned about once per stored
    // text and not again on each call.
    cached.source = text;
    std::size_t start = 0;
    while (!text.empty() && start <= text.size()) {
        std::size_t end = text.find(RecordFilters::SEPARATOR, start);
        if (end == std::wstring::npos)
            end = text.size();
        const std::wstring piece = text.substr(start, end - start);
        try {
            cached.expressions.emplace_back(piece, boost::regex_constants::perl);
        } catch (const boost::regex_error& error) {
            logWarn(recordFiltersLog, L"Record filter [%s] is no valid regular expression: %s", piece, error.what());
        }
        // After the last piece end is the text's size, so start becomes size + 1 and the loop
        // ends.
        start = end + 1;
    }
}

} // namespace

bool RecordFilters::isFiltered(PreferenceSource* preferences, std::wstring_view text)
{
    Cache& cached = cache();
    const std::wstring stored = preferences ? preferences->getString(PREFERENCE) : std::wstring();
    // An empty optional differs even from an empty string, so the first call builds the list.
    if (cached.source != stored)
        rebuild(cached, stored);
    for (const boost::wregex& expression : cached.expressions)
        if (boost::regex_search(text.begin(), text.end(), expression))
            return true;
    return false;
}

void RecordFilters::invalidate() { cache() = Cache {}; }

} // namespace ostrel
