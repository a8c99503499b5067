/*
 * Runs a Python HTTP server as a child process and learns its port from the first line it prints.
 * Both constructors only build an argument list; start() does the rest: pipe and error file, fork
 * and exec, reading the port, then probing until a connection succeeds. The process id and port it
 * stores serve the URL methods and the destructor, which kills and reaps the child. A start that
 * fails cleans up after itself and throws.
 */
#include "tests/support/HttpFixtureServer.h"

#include "base/UniqueFd.h"

#include "tests/support/TestSupport.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <vector>

namespace ostrel::test {

namespace {

// One budget for the whole start: waiting for the port line and probing the port share the same
// deadline.
constexpr auto START_DEADLINE = std::chrono::seconds(20);

// Both scripts bind port 0 on loopback and print the port they got: no race for a free port.
constexpr const char* HTTPBIN_SCRIPT = R"(
import sys
from werkzeug.serving import make_server, WSGIRequestHandler
from httpbin import app
class Quiet(WSGIRequestHandler):
    def log_request(self, *args, **kwargs):
        pass
server = make_server('127.0.0.1', 0, app, threaded=True, request_handler=Quiet)
print(server.port, flush=True)
server.serve_forever()
)";

// Under "python -c" sys.argv[0] is "-c", so sys.argv[1] is the folder the constructor appends
// after the script text.
constexpr const char* STATIC_SCRIPT = R"(
import sys, functools, http.server
class Quiet(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass
handler = functools.partial(Quiet, directory=sys.argv[1])
server = http.server.ThreadingHTTPServer(('127.0.0.1', 0), handler)
print(server.server_address[1], flush=True)
server.serve_forever()
)";

// The system's Python carries the Debian httpbin package; a python3 earlier on PATH may not.
std::string pythonPath()
{
    if (const char* python = std::getenv("OSTREL_TEST_PYTHON"))
        return python;
    return "/usr/bin/python3";
}

using Fd = UniqueFd;

std::string readAll(int fd)
{
    // The child's stderr shares this descriptor's file offset, which stands at the end after its
    // writes. pread() with its own offset reads from the beginning regardless.
    std::string text;
    char buffer[4096];
    off_t offset = 0;
    for (ssize_t n; (n = ::pread(fd, buffer, sizeof buffer, offset)) > 0; offset += n)
        text.append(buffer, static_cast<std::size_t>(n));
    return text;
}

// Reads the first line the child prints, waiting at most until `deadline`; empty when the child
// ends or stays silent.
std::string readFirstLine(int fd, std::chrono::steady_clock::time_point deadline)
{
    std::string line;
    while (line.find('\n') == std::string::npos) {
        const auto left
            = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return {};
        pollfd waitFor { fd, POLLIN, 0 };
        // A timeout or an interrupted poll goes back to the top, where the remaining time is
        // worked out anew, so interruptions do not extend the wait.
        if (::poll(&waitFor, 1, static_cast<int>(left.count())) <= 0)
            continue;
        char buffer[64];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        // Zero means the write end is closed, normally because the child has ended; an unfinished
        // line is dropped.
        if (n <= 0)
            return {};
        line.append(buffer, static_cast<std::size_t>(n));
    }
    return line.substr(0, line.find('\n'));
}

bool acceptsConnections(int port)
{
    const Fd socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return ::connect(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
}

} // namespace

HttpFixtureServer::HttpFixtureServer(Kind kind, const std::filesystem::path& root)
{
    std::vector<std::string> args { pythonPath(), "-c", kind == Kind::Httpbin ? HTTPBIN_SCRIPT : STATIC_SCRIPT };
    if (kind == Kind::StaticFiles)
        args.push_back(root.string());
    start(std::move(args));
}

HttpFixtureServer::HttpFixtureServer(const std::filesystem::path& script, const std::vector<std::string>& arguments)
{
    std::vector<std::string> args { pythonPath(), script.string() };
    args.insert(args.end(), arguments.begin(), arguments.end());
    start(std::move(args));
}

void HttpFixtureServer::start(std::vector<std::string> args)
{
    // The pointers refer into the strings of `args`, which must stay unchanged until exec. The
    // array is built before the fork because allocating memory is not async-signal-safe.
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);

    int pipeFds[2];
    // Close-on-exec keeps these descriptors out of the server program. The copies dup2() makes do
    // not carry the flag, so the child's stdout and stderr stay open across exec.
    if (::pipe2(pipeFds, O_CLOEXEC) != 0)
        throw std::runtime_error("cannot create a pipe for the fixture server");
    Fd readEnd(pipeFds[0]);
    Fd writeEnd(pipeFds[1]);
    // The child's error output goes to an unlinked temporary file, read only when start-up fails.
    std::string errorPath = (std::filesystem::temp_directory_path() / "ostrel-fixture-XXXXXX").string();
    Fd errors(::mkostemp(errorPath.data(), O_CLOEXEC));
    if (errors.get() < 0)
        throw std::runtime_error("cannot create a temporary file for the fixture server");
    ::unlink(errorPath.c_str());

    // Taken before the fork so that the child can tell whether the parent ended before the death
    // signal was set up; in that case no signal would come, and the child exits by itself.
    const pid_t parent = ::getpid();
    m_pid = ::fork();
    if (m_pid < 0)
        throw std::runtime_error("cannot start the fixture server");
    if (m_pid == 0) {
        // Only async-signal-safe calls between fork and exec.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent)
            ::_exit(127);
        ::dup2(writeEnd.get(), STDOUT_FILENO);
        ::dup2(errors.get(), STDERR_FILENO);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    // While the parent held its own write end, the pipe would never report end of file, and a
    // child that dies early would cost the full deadline.
    writeEnd.reset();

    const auto deadline = std::chrono::steady_clock::now() + START_DEADLINE;
    const std::string line = readFirstLine(readEnd.get(), deadline);
    // An empty or non-numeric line gives 0, which skips the probing and leads to the failure
    // branch.
    m_port = std::atoi(line.c_str());
    // Passing the deadline resets the port to 0, so a server that printed a port but refuses
    // connections ends in the same failure branch as a silent one.
    while (m_port > 0 && !acceptsConnections(m_port)) {
        if (std::chrono::steady_clock::now() > deadline) {
            m_port = 0;
            break;
        }
    }
    // The destructor does not run when a constructor throws, so the child is killed and reaped
    // here.
    if (m_port <= 0) {
        const std::string output = readAll(errors.get());
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
        throw std::runtime_error("the fixture server did not start: " + output);
    }
}

HttpFixtureServer::~HttpFixtureServer()
{
    if (m_pid > 0) {
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
    }
}

HttpFixtureServer& HttpFixtureServer::httpbin()
{
    static HttpFixtureServer server(Kind::Httpbin);
    return server;
}

HttpFixtureServer& HttpFixtureServer::staticFiles()
{
    static HttpFixtureServer server(Kind::StaticFiles, fixturesDir() / "www");
    return server;
}

std::string HttpFixtureServer::baseUrl() const { return "http://127.0.0.1:" + std::to_string(m_port); }

std::string HttpFixtureServer::url(std::string_view path) const { return baseUrl() + std::string(path); }

int unusedLoopbackPort()
{
    const Fd socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in address {};
    address.sin_family = AF_INET;
    // Port 0 lets the kernel choose, and getsockname() reads the choice back. The socket is bound
    // but never put into listening state.
    address.sin_port = 0;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0
        || ::getsockname(socket.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw std::runtime_error("cannot find an unused loopback port");
    return ntohs(address.sin_port);
}

} // namespace ostrel::test
