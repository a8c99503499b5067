// The real ostrel program's browser view is reachable by the program alone: while it plays a
// script in its view, another user of the machine finds no DevTools endpoint to attach to (no
// listening socket of the program, nothing on loopback that answers as one, no port file).
#include "tests/ui/support/ProgramWait.h"
#include "tests/support/HttpFixtureServer.h"
#include "tests/support/ListeningSockets.h"
#include "tests/support/TestLabels.h"
#include "tests/support/TestSupport.h"
#include "tests/ui/support/WindowTestSupport.h"

#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

using namespace ostrel;
using namespace ostrel::test;

namespace {

// Run as another user: asks each loopback TCP port given as an argument for the DevTools version
// list and prints the ports that answer as a DevTools endpoint.
const char* const PROBE = R"PY(
import socket, sys
found = []
for port in map(int, sys.argv[1:]):
    for host in ('127.0.0.1', '::1'):
        try:
            with socket.create_connection((host, port), timeout=0.5) as s:
                s.settimeout(0.5)
                s.sendall(b'GET /json/version HTTP/1.0\r\nHost: localhost\r\n\r\n')
                answer = s.recv(65536)
            if b'webSocketDebuggerUrl' in answer:
                found.append(port)
        except OSError:
            pass
print(' '.join(sorted(set(map(str, found)))), end='')
)PY";

// The processes of the tree under `pid`, itself included.
std::vector<pid_t> processTree(pid_t pid)
{
    std::vector<pid_t> tree { pid };
    for (std::size_t i = 0; i < tree.size(); ++i) {
        std::ifstream children("/proc/" + std::to_string(tree[i]) + "/task/" + std::to_string(tree[i]) + "/children");
        for (pid_t child = 0; children >> child;)
            tree.push_back(child);
    }
    return tree;
}

// The processes whose environment holds the line (a program's private HOME=...): every process the
// program started, also one that left its tree. Nothing else is asked: other tests' servers run
// beside this one and must not see the probe's requests.
std::vector<pid_t> processesWithEnvironment(const std::string& line)
{
    std::vector<pid_t> found;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::ifstream environ(entry.path() / "environ", std::ios::binary);
        for (std::string variable; std::getline(environ, variable, '\0');)
            if (variable == line) {
                found.push_back(static_cast<pid_t>(std::stol(name)));
                break;
            }
    }
    return found;
}

std::string probeAsNobody(const std::vector<pid_t>& processes)
{
    QStringList arguments { QStringLiteral("-u"), QStringLiteral("nobody"), QStringLiteral("--"),
        QStringLiteral("python3"), QStringLiteral("-c"), QString::fromUtf8(PROBE) };
    for (const pid_t process : processes)
        for (const std::uint16_t port : listeningTcpPorts(process))
            arguments << QString::number(port);
    QProcess probe;
    probe.start(QStringLiteral("runuser"), arguments);
    if (!waitForProgramEnd(probe, std::chrono::milliseconds(30000), "the probe"))
        return "the probe did not end";
    return probe.readAllStandardOutput().toStdString();
}

} // namespace

OSTREL_TEST_LABEL(ProgramViewAccess, serial_browser);

TEST(ProgramViewAccess, AnotherUserFindsNothingToAttachToWhileTheViewPlays)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to look as another user";
    TempDir home;
    const auto script = writeRequestScript(home.file("slow.ox"), L"${server}", L"/delay/1", 4);
    const std::string server = "127.0.0.1:" + std::to_string(HttpFixtureServer::httpbin().port());
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), QString::fromStdString((home.path() / "config").string()));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), QString::fromStdString((home.path() / "data").string()));
    environment.insert(QStringLiteral("HOME"), QString::fromStdString(home.path().string()));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
    environment.insert(QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS"), QStringLiteral("--no-sandbox --disable-gpu"));
    // A DevTools endpoint named from outside is not opened either.
    environment.insert(QStringLiteral("QTWEBENGINE_REMOTE_DEBUGGING"), QStringLiteral("127.0.0.1:0"));
    program.setProcessEnvironment(environment);
    const auto summary = home.file("summary.txt");
    expectProgramLabel();
    program.start(QStringLiteral(OSTREL_PROGRAM),
        { QStringLiteral("-nosplash"), QStringLiteral("-d"), QString::fromStdString("server=" + server),
            QStringLiteral("-playAll"), QStringLiteral("-autoExit"), QStringLiteral("-saveSummary"),
            QString::fromStdString(summary.string()), QString::fromStdString(script.string()) });
    ASSERT_TRUE(program.waitForStarted());
    const pid_t pid = static_cast<pid_t>(program.processId());

    // Looked at while the view plays (each request takes a second), until the program ends.
    int looks = 0;
    while (!program.waitForFinished(300)) {
        for (const pid_t process : processTree(pid))
            EXPECT_EQ(listeningTcpPorts(process), std::vector<std::uint16_t> {}) << "process " << process;
        EXPECT_EQ(probeAsNobody(processesWithEnvironment("HOME=" + home.path().string())), "");
        ++looks;
        if (looks > 200)
            break;
    }
    EXPECT_GE(looks, 3);
    ASSERT_EQ(program.state(), QProcess::NotRunning);
    EXPECT_EQ(program.exitCode(), 0) << program.readAllStandardError().toStdString();
    // The view played: four requests played, four succeeded.
    const std::string written = readFileBytes(summary);
    const auto lineEnd = written.find("\r\n");
    ASSERT_NE(lineEnd, std::string::npos) << written;
    EXPECT_EQ(written.substr(lineEnd + 2, 4), "4,4,") << written;
    // No port file any client could read the endpoint from.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(home.path()))
        EXPECT_NE(entry.path().filename(), "DevToolsActivePort") << entry.path();
}
