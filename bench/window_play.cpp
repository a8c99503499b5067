// Play started from the desktop program's window against the console runner on the same script:
// the time from F5 until the first request reaches the server, and from the last answer until the
// window is idle again (for the runner: from its launch to the first request, and from the last
// answer to its exit). The server notes arrival and answer times on the system clock.
// Usage: bench_window_play [runs] [requests]. Its own main: Qt WebEngine must end before main returns.
#include "tests/support/HttpFixtureServer.h"
#include "tests/ui/shell/ShellTestSupport.h"

#include "platform/http/HttpClient.h"
#include "ui/browser/CBrowserView.h"
#include "ui/shell/ViewSandbox.h"

#include <QTest>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

using namespace ostrel;
using namespace ostrel::test;
using namespace std::chrono_literals;

namespace {

std::int64_t nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

struct Served {
    std::int64_t firstArrived = 0;
    std::int64_t lastAnswered = 0;
    int count = 0;
};

std::string get(const HttpFixtureServer& server, std::string_view path)
{
    http::HttpClient client;
    http::HttpRequest request;
    request.url = server.url(path);
    return client.send(request).body;
}

Served served(const HttpFixtureServer& server)
{
    Served result;
    std::istringstream lines(get(server, "/times"));
    std::string path;
    std::int64_t arrived = 0, answered = 0;
    while (lines >> path >> arrived >> answered) {
        if (result.count++ == 0)
            result.firstArrived = arrived;
        result.lastAnswered = std::max(result.lastAnswered, answered);
    }
    return result;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

struct Timing {
    std::vector<double> startMs, endMs;
};

// F5 on the opened script; the window counts as idle again when its engine no longer plays.
bool playInWindow(FrameEnvironment& env, const std::filesystem::path& script, const HttpFixtureServer& server,
    int requests, Timing& timing)
{
    if (!env.frame->openDocument(script.wstring()))
        return false;
    static_cast<void>(get(server, "/reset"));
    ScriptEngine& engine = env.frame->document().getEngine();
    env.frame->activateWindow();
    static_cast<void>(QTest::qWaitForWindowActive(env.frame.get()));
    const std::int64_t pressed = nowNs();
    QTest::keyClick(env.frame.get(), Qt::Key_F5);
    std::int64_t idle = 0;
    const bool ended = waitUntil(
        [&] {
            if (engine.isPlaying() || served(server).count < requests)
                return false;
            idle = nowNs();
            return true;
        },
        60s);
    const Served times = served(server);
    if (!ended || times.count < requests) {
        std::fprintf(stderr, "the window's play %s, %d of %d requests served\n", ended ? "ended" : "did not end",
            times.count, requests);
        return false;
    }
    timing.startMs.push_back(static_cast<double>(times.firstArrived - pressed) / 1e6);
    timing.endMs.push_back(static_cast<double>(idle - times.lastAnswered) / 1e6);
    return true;
}

bool playWithRunner(const std::filesystem::path& script, const HttpFixtureServer& server, int requests, Timing& timing)
{
    static_cast<void>(get(server, "/reset"));
    const std::int64_t launched = nowNs();
    const pid_t pid = ::fork();
    if (pid == 0) {
        // The runner's table is not the benchmark's output.
        if (FILE* quiet = std::freopen("/dev/null", "w", stdout); !quiet)
            ::_exit(126);
        const std::string path = script.string();
        ::execl(OSTREL_RUNNER, OSTREL_RUNNER, "-i", "1", path.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    const std::int64_t exited = nowNs();
    const Served times = served(server);
    if (times.count < requests || !WIFEXITED(status)) {
        std::fprintf(stderr, "ostrun served %d of %d requests\n", times.count, requests);
        return false;
    }
    timing.startMs.push_back(static_cast<double>(times.firstArrived - launched) / 1e6);
    timing.endMs.push_back(static_cast<double>(exited - times.lastAnswered) / 1e6);
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const int requests = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    int status = 0;
    // As the program does: where Chromium cannot sandbox itself (as root), the view runs without.
    static_cast<void>(startup::decideViewSandbox());
    {
        HttpFixtureServer server(std::filesystem::path(OSTREL_BENCH_DIR) / "play_timing_site.py", {});
        FrameEnvironment env;
        env.frame->show();
        if (!waitUntil([&] { return env.frame->browserView().isAttached(); }, 30s)) {
            std::fprintf(stderr, "the window's view did not attach\n");
            return 1;
        }
        const std::filesystem::path script = writeRequestScript(
            env.folder.path() / "timed.ox", L"127.0.0.1:" + std::to_wstring(server.port()), L"/page", requests);
        Timing window, runner;
        for (int run = 0; run < runs; ++run) {
            if (!playInWindow(env, script, server, requests, window)
                || !playWithRunner(script, server, requests, runner)) {
                std::fprintf(stderr, "run %d: a play did not send every request or did not end\n", run + 1);
                status = 1;
                break;
            }
        }
        if (status == 0) {
            const double windowStart = median(window.startMs), windowEnd = median(window.endMs);
            const double runnerStart = median(runner.startMs), runnerEnd = median(runner.endMs);
            std::printf("%d requests, median of %d runs\n", requests, runs);
            std::printf("window: F5 to first request %.1f ms, last answer to idle %.1f ms\n", windowStart, windowEnd);
            std::printf(
                "ostrun: launch to first request %.1f ms, last answer to exit %.1f ms\n", runnerStart, runnerEnd);
            std::printf(
                "ratio window/ostrun: start %.2f, end %.2f\n", windowStart / runnerStart, windowEnd / runnerEnd);
        }
        env.frame.reset();
    }
    applicationHolder().reset();
    return status;
}
