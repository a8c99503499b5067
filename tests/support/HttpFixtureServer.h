#pragma once
// Loopback HTTP servers for tests: httpbin (echoes requests, redirects, cookies, authentication,
// delays) and a static file server over a folder. Each runs as a child Python process bound to
// 127.0.0.1 on a port the system picks; the object owns the process and kills it on destruction.

#include <filesystem>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace ostrel::test {

class HttpFixtureServer {
public:
    enum class Kind { Httpbin, StaticFiles };

    // Starts the server and waits (at most 20 s) until it accepts connections; throws
    // std::runtime_error with the server's error output when it does not come up.
    // `root` is the folder served by a StaticFiles server.
    explicit HttpFixtureServer(Kind kind, const std::filesystem::path& root = {});
    // Runs a Python fixture script (tests/fixtures/servers/) with the given arguments; the script
    // binds 127.0.0.1 port 0 and prints the port it got as its first line.
    HttpFixtureServer(const std::filesystem::path& script, const std::vector<std::string>& arguments);
    HttpFixtureServer(const HttpFixtureServer&) = delete;
    HttpFixtureServer& operator=(const HttpFixtureServer&) = delete;
    ~HttpFixtureServer();

    // One httpbin per test program, started on first use and stopped at exit.
    [[nodiscard]] static HttpFixtureServer& httpbin();
    // One server of tests/fixtures/www per test program, started on first use.
    [[nodiscard]] static HttpFixtureServer& staticFiles();

    [[nodiscard]] int port() const { return m_port; }
    // "http://127.0.0.1:<port>", without a trailing slash.
    [[nodiscard]] std::string baseUrl() const;
    // baseUrl() + path; `path` starts with "/".
    [[nodiscard]] std::string url(std::string_view path) const;

private:
    void start(std::vector<std::string> args);

    pid_t m_pid = -1;
    int m_port = 0;
};

// A loopback port nothing listens on at the moment of the call (for "connection refused").
[[nodiscard]] int unusedLoopbackPort();

} // namespace ostrel::test
