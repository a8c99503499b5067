// Another local user who floods the results listener on 127.0.0.1 (connections opened as fast as
// the listener closes them, and held without a word) must not take what the user's own load test
// needs: its runner processes report every play, none of them gives up, and the refusals do not
// fill the log. (The flood once kept every slot of the listener busy: the runners' reports were
// turned away until they stopped, 3 plays of 40, and each refusal wrote a log line.)
#include "app/items/http/Request.h"
#include "app/loadtest/ResultsListener.h"
#include "app/loadtest/ThreadController.h"
#include "app/loadtest/ThreadItem.h"
#include "app/shell/OstrelDoc.h"
#include "base/Logging.h"
#include "core/engine/ResponsesItem.h"
#include "core/model/PreferenceSource.h"

#include "tests/app/ExternalWorkersFixture.h"
#include "tests/app/LoadProbeRequest.h"
#include "tests/app/LoadTestSupport.h"
#include "tests/support/HttpFixtureServer.h"
#include "tests/support/TestLabels.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include <arpa/inet.h>
#include <grp.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace ostrel {
namespace {

using namespace std::chrono_literals;

constexpr uid_t NOBODY = 65534;

// What the stranger found: whether the user's local results socket let it in.
enum class LocalSocket : char { NONE = 'n', REFUSED = 'r', ENTERED = 'e' };

// The child's whole life, as user nobody: only system calls (the parent has threads).
[[noreturn]] void flood(int port, const char* localSocket, int report)
{
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::setgroups(0, nullptr) != 0 || ::setgid(NOBODY) != 0 || ::setuid(NOBODY) != 0)
        ::_exit(3);
    auto found = LocalSocket::NONE;
    if (localSocket[0] != '\0') {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, localSocket, sizeof address.sun_path - 1);
        found = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 ? LocalSocket::ENTERED
                                                                                                : LocalSocket::REFUSED;
        ::close(fd);
    }
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    constexpr std::size_t SLOTS = 256;
    std::array<pollfd, SLOTS> held {};
    for (auto& slot : held)
        slot = { -1, POLLIN, 0 };
    bool reported = false;
    for (;;) {
        for (auto& slot : held) {
            if (slot.fd >= 0)
                continue;
            slot.fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
            if (slot.fd >= 0)
                static_cast<void>(::connect(slot.fd, reinterpret_cast<const sockaddr*>(&address), sizeof address));
        }
        if (!reported) {
            const char byte = static_cast<char>(found);
            static_cast<void>(!::write(report, &byte, 1));
            reported = true;
        }
        // Reopened as soon as the listener lets go of one.
        if (::poll(held.data(), held.size(), 20) > 0)
            for (auto& slot : held)
                if (slot.revents != 0) {
                    ::close(slot.fd);
                    slot = { -1, POLLIN, 0 };
                }
    }
}

class ListenerFlood : public test::ExternalWorkersFixture {
protected:
    ListenerFlood()
        : ExternalWorkersFixture("flooded.ox")
    {
        // The log as a user who turned logging on has it.
        EXPECT_TRUE(configureLogging(true, 1, dir.file("ostrel.log").wstring()));
    }
    ~ListenerFlood() override
    {
        if (stranger > 0) {
            ::kill(stranger, SIGKILL);
            ::waitpid(stranger, nullptr, 0);
        }
        stopWorkers();
        static_cast<void>(configureLogging(false, 0, L""));
    }

    // Starts the stranger's flood; what it found at the user's local socket.
    LocalSocket startStranger(const ResultsListener& listener)
    {
        int report[2];
        EXPECT_EQ(::pipe(report), 0);
        const std::string local = listener.getLocalPath();
        const int port = listener.getPort();
        stranger = ::fork();
        if (stranger == 0) {
            ::close(report[0]);
            flood(port, local.c_str(), report[1]);
        }
        ::close(report[1]);
        pollfd ready { report[0], POLLIN, 0 };
        char found = 0;
        EXPECT_EQ(::poll(&ready, 1, 10000), 1) << "the stranger never started";
        EXPECT_EQ(::read(report[0], &found, 1), 1);
        ::close(report[0]);
        return static_cast<LocalSocket>(found);
    }

    pid_t stranger = -1;
};

} // namespace

OSTREL_TEST_LABEL(ListenerFlood, e2e);

TEST_F(ListenerFlood, AnotherUsersFloodLeavesEveryPlayOfTheLoadTestReported)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can be another user here";
    ResultsListener& listener = test::loadTestOf(document).startListener();
    ASSERT_TRUE(listener.waitUntilStarted(10s));
    // The user's own workers reach the listener where nobody else can connect.
    EXPECT_EQ(startStranger(listener), LocalSocket::REFUSED);

    constexpr int WORKERS = 2;
    constexpr int ITERATIONS = 20;
    const auto started = std::chrono::steady_clock::now();
    controller.createThreads(std::wstring(ThreadController::EXTERNAL_ENGINE), WORKERS, WORKERS, 0, ITERATIONS, false,
        item->getId(), std::nullopt, true);
    ASSERT_TRUE(test::waitFor([&] { return controller.getThreadCount() == 0; }, 90s));
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
    document.tickSignal();
    const std::string log = test::readFileBytes(dir.file("ostrel.log"));
    // The flood reached the listener: it refused the stranger, in a few lines.
    EXPECT_NE(log.find("Refused a result connection"), std::string::npos);
    EXPECT_NE(log.find("more refused and not logged"), std::string::npos);
    const auto logBytes = log.size();
    EXPECT_EQ(request->getSummary().getPlayed(), WORKERS * ITERATIONS) << "in " << took.count() << " ms";
    EXPECT_EQ(request->getResponses()->getChildCount(), static_cast<std::size_t>(WORKERS * ITERATIONS));
    EXPECT_TRUE(controller.takeErrorText().empty());
    // Every refusal of the flood would be a line: a few lines a second at most.
    EXPECT_LT(logBytes, 256U * 1024U) << "in " << took.count() << " ms";
    std::printf("[ flood    ] %d of %d plays reported in %lld ms, %llu log bytes\n", request->getSummary().getPlayed(),
        WORKERS * ITERATIONS, static_cast<long long>(took.count()), static_cast<unsigned long long>(logBytes));
}

} // namespace ostrel
