#pragma once
// The site a tester's session is recorded against (tests/fixtures/servers/record_site.py): its
// addresses and the counts it keeps of what it received.

#include "base/Text.h"
#include "platform/http/HttpClient.h"
#include "tests/support/HttpFixtureServer.h"
#include "tests/support/TestSupport.h"

#include <sstream>
#include <string>
#include <vector>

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
        for (std::string line; std::getline(body, line);) {
            const std::size_t path = line.find(' ');
            lines.push_back(line.substr(0, line.find(' ', path == std::string::npos ? 0 : path + 1)));
        }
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
