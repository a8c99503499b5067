#pragma once
// The site a tester's session is recorded against (tests/fixtures/servers/record_site.py): its
// addresses and the counts it keeps of what it received.

#include "base/Text.h"
#include "platform/http/HttpClient.h"
#include "tests/support/HttpFixtureServer.h"
#include "tests/support/TestSupport.h"

#include <string>

namespace ostrel::test {

class RecordSite {
public:
    RecordSite()
        : m_server(fixturesDir() / "servers" / "record_site.py", {})
    {
    }
    [[nodiscard]] std::wstring url(const std::string& path) const { return fromUtf8(m_server.url(path)); }
    [[nodiscard]] std::string host() const { return "127.0.0.1:" + std::to_string(m_server.port()); }
    // "logins 1 rejected 0 ..." as the site counts.
    [[nodiscard]] std::string stats() const
    {
        http::HttpClient client;
        http::HttpRequest request;
        request.url = m_server.url("/stats");
        std::string body = client.send(request).body;
        while (!body.empty() && body.back() == '\n')
            body.pop_back();
        return body;
    }

private:
    HttpFixtureServer m_server;
};

} // namespace ostrel::test
