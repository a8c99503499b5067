#pragma once
// The signed-in site a whole tester's session is recorded against
// (tests/fixtures/servers/session_site.py): its addresses and what it counted and served.

#include "base/Text.h"
#include "platform/http/HttpClient.h"
#include "tests/support/HttpFixtureServer.h"
#include "tests/support/TestSupport.h"

#include <sstream>
#include <string>
#include <vector>

namespace ostrel::test {

class SessionSite {
public:
    SessionSite()
        : m_server(fixturesDir() / "servers" / "session_site.py", {})
    {
    }
    [[nodiscard]] std::wstring url(const std::string& path) const { return fromUtf8(m_server.url(path)); }
    // "logins 1 saves 1 rejected 0 searches 1 logouts 1" as the site counts.
    [[nodiscard]] std::string stats() const
    {
        std::string body = get("/stats");
        while (!body.empty() && body.back() == '\n')
            body.pop_back();
        return body;
    }
    // The requests served so far, oldest first, each as "<method> <path>".
    [[nodiscard]] std::vector<std::string> events() const
    {
        std::vector<std::string> lines;
        std::istringstream body(get("/events"));
        for (std::string line; std::getline(body, line);)
            lines.push_back(line);
        return lines;
    }

private:
    [[nodiscard]] std::string get(const std::string& path) const
    {
        http::HttpClient client;
        http::HttpRequest request;
        request.url = m_server.url(path);
        return client.send(request).body;
    }

    HttpFixtureServer m_server;
};

} // namespace ostrel::test
