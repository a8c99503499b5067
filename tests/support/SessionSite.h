#pragma once
// The signed-in site a whole tester's session is recorded against
// (tests/fixtures/servers/session_site.py).

#include "tests/support/FixtureSite.h"

namespace ostrel::test {

class SessionSite : public FixtureSite {
public:
    SessionSite()
        : FixtureSite("session_site.py")
    {
    }
    // "logins 1 saves 1 rejected 0 searches 1 logouts 1" is what stats() gives.
    // The requests served so far, oldest first, each as "<method> <path>".
    [[nodiscard]] std::vector<std::string> events() const { return eventLines(); }
};

} // namespace ostrel::test
