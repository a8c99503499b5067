#pragma once
// A loopback web application of tests/fixtures/servers/ that keeps counts of what it received
// ("GET /stats": "<name> <n> <name> <n> ...") and the requests it served ("GET /events", one line
// each): its addresses, and those two read back.

#include "base/Text.h"
#include "platform/http/HttpClient.h"
#include "tests/support/HttpFixtureServer.h"
#include "tests/support/TestSupport.h"

#include <sstream>
#include <string>
#include <vector>

namespace ostrel::test {

class FixtureSite {
public:
    // `script`: the server's file name in tests/fixtures/servers.
    explicit FixtureSite(const std::string& script)
        : m_server(fixturesDir() / "servers" / script, {})
    {
    }
    [[nodiscard]] std::wstring url(const std::string& path) const { return fromUtf8(m_server.url(path)); }
    [[nodiscard]] std::string host() const { return "127.0.0.1:" + std::to_string(m_server.port()); }
    // The counts as the site says them, without the line end.
    [[nodiscard]] std::string stats() const
    {
        std::string body = get("/stats");
        while (!body.empty() && body.back() == '\n')
            body.pop_back();
        return body;
    }
    // One count of the stats line; -1 when the site keeps none of that name.
    [[nodiscard]] int count(const std::string& name) const
    {
        std::istringstream words(stats());
        std::string word;
        int value = 0;
        while (words >> word)
            if (word == name && words >> value)
                return value;
        return -1;
    }

protected:
    // The lines of the site's list of requests served, oldest first.
    [[nodiscard]] std::vector<std::string> eventLines() const
    {
        std::vector<std::string> lines;
        std::istringstream body(get("/events"));
        for (std::string line; std::getline(body, line);)
            lines.push_back(line);
        return lines;
    }
    [[nodiscard]] std::string get(const std::string& path) const
    {
        http::HttpClient client;
        http::HttpRequest request;
        request.url = m_server.url(path);
        return client.send(request).body;
    }

private:
    HttpFixtureServer m_server;
};

} // namespace ostrel::test
