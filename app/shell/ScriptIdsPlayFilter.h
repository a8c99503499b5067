#pragma once
// The play filter a controlling program installs: only the chosen items play, with everything
// inside them and the items on the way down to them (their suites, tests and steps). An empty
// choice plays nothing.

#include "core/model/PlayPolicy.h"

#include <set>
#include <string_view>

namespace log4cpp {
class Category;
}

namespace ostrel {

class ScriptIdsPlayFilter : public PlayFilter {
public:
    explicit ScriptIdsPlayFilter(std::set<long> ids);

    // The ids of a comma separated list ("3,x,5"); a part that is no decimal number is logged as a
    // warning and left out. Leading blanks before a number are accepted.
    [[nodiscard]] static std::set<long> parseIds(std::wstring_view text, log4cpp::Category& log);

    [[nodiscard]] bool accepts(const Playable& item) const override;
    [[nodiscard]] const std::set<long>& ids() const { return m_ids; }

private:
    std::set<long> m_ids;
};

} // namespace ostrel
