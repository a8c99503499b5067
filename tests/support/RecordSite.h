#pragma once
// The site a tester's session is recorded against (tests/fixtures/servers/record_site.py): its
// addresses and the counts it keeps of what it received ("logins 1 rejected 0 ..." from stats()).

#include "tests/support/FixtureSite.h"

namespace ostrel::test {

class RecordSite : public FixtureSite {
public:
    RecordSite()
        : FixtureSite("record_site.py")
    {
    }
    // The requests served so far, oldest first, each as "<method> <path>" (the user agent the
    // site also lists left out).
    [[nodiscard]] std::vector<std::string> events() const
    {
        std::vector<std::string> lines = eventLines();
        for (std::string& line : lines) {
            const std::size_t path = line.find(' ');
            line = line.substr(0, line.find(' ', path == std::string::npos ? 0 : path + 1));
        }
        return lines;
    }
};

} // namespace ostrel::test
