// Play started from the desktop program's window against the console runner on the same script:
// the time from F5 until the first request reaches the server, and from the last answer until the
// window is idle again (for the runner: from its launch to the first request, and from the last
// answer to its exit). The server notes arrival and answer times on the system clock.
// Then the wiki session of bench/WikiSession.h, every page waited for until quiet, in the window's
// view against `ostrun -e MSHTML` (headless Chromium), in alternating turns: F5 to idle against
// launch to exit, the span from the first request to the last on the wire, and the time between
// one page's request and the next for each page of the session.
// Usage: bench_window_play [runs (5)] [requests (5)] [wiki runs (as runs; 0 leaves them out)].
// OSTREL_BENCH_OSTRUN names another runner to play beside the window (for a before and after: a
// copy of the program with its libostlib.so.0, LD_LIBRARY_PATH naming the copy's folder).
// Its own main: Qt WebEngine must end before main returns.
#include "bench/WikiSession.h"
#include "tests/support/HttpFixtureServer.h"
#include "tests/ui/support/WindowTestSupport.h"

#include "platform/http/HttpClient.h"
#include "ui/browser/CBrowserView.h"
#include "ui/shell/ViewSandbox.h"

#include <QEventLoop>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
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

// Waits in the event loop until the condition holds, looking every 2 ms; false when the deadline
// passed first. Unlike a loop over processEvents, which returns at once when nothing is pending,
// the window's thread sleeps between looks and leaves the processor to the play it times.
bool waitIdly(const std::function<bool()>& condition, std::chrono::milliseconds deadline)
{
    if (condition())
        return true;
    QEventLoop loop;
    bool held = false;
    QTimer look;
    look.setTimerType(Qt::PreciseTimer);
    QObject::connect(&look, &QTimer::timeout, &loop, [&] {
        if (condition()) {
            held = true;
            loop.quit();
        }
    });
    QTimer::singleShot(deadline, &loop, &QEventLoop::quit);
    look.start(2);
    loop.exec();
    return held;
}

// The runner played beside the window: this tree's, or the one OSTREL_BENCH_OSTRUN names.
const char* runnerProgram()
{
    const char* chosen = std::getenv("OSTREL_BENCH_OSTRUN");
    return chosen && *chosen ? chosen : OSTREL_RUNNER;
}

// Runs the runner with `arguments` and the script, its table sent to /dev/null, and waits for it;
// the exit status as waitpid gives it. Everything the child needs is made before the fork (this
// process has threads) and the benchmark's buffered output is written first, which the child's
// copy of the buffer would otherwise write again.
int runRunner(std::vector<std::string> arguments, const std::filesystem::path& script)
{
    arguments.insert(arguments.begin(), runnerProgram());
    arguments.push_back(script.string());
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int quiet = ::open("/dev/null", O_WRONLY);
        if (quiet < 0 || ::dup2(quiet, STDOUT_FILENO) < 0)
            ::_exit(126);
        ::execv(argv.front(), argv.data());
        ::_exit(127);
    }
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid)
        return -1;
    return status;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

struct Timing {
    std::vector<double> startMs, endMs;
    // The window's own part of the start: F5 until its handling returned, the browse handed on.
    std::vector<double> keyMs;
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
    const std::int64_t handled = nowNs();
    std::int64_t idle = 0;
    const bool ended = waitIdly(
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
    timing.keyMs.push_back(static_cast<double>(handled - pressed) / 1e6);
    return true;
}

bool playWithRunner(const std::filesystem::path& script, const HttpFixtureServer& server, int requests, Timing& timing)
{
    static_cast<void>(get(server, "/reset"));
    const std::int64_t launched = nowNs();
    const int status = runRunner({ "-i", "1" }, script);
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

// The wiki session's requests as the site noted them: one per page (what the script asked for and
// where the site sent it), without the pages' style sheets, late data, long polls and the icons
// the window's view asks for.
struct WikiRun {
    double wallMs = 0;
    std::int64_t started = 0;
    std::vector<std::pair<std::string, std::int64_t>> pages; // "<method> <path>", arrival
    int requests = 0;
    bool saved = false;
};

bool readWikiSite(const HttpFixtureServer& server, WikiRun& run)
{
    std::istringstream stats(get(server, "/stats"));
    std::string word;
    int saved = 0;
    stats >> word >> run.requests >> word >> saved;
    run.saved = saved == 1;
    std::istringstream lines(get(server, "/times"));
    std::string method, path;
    std::int64_t arrived = 0;
    while (lines >> method >> path >> arrived) {
        const std::string bare = path.substr(0, path.find('?'));
        if (bare != "/wiki.css" && bare != "/data" && bare != "/longpoll" && bare != "/favicon.ico")
            run.pages.emplace_back(method + " " + path, arrived);
    }
    return !run.pages.empty() && run.pages.back().first == "GET /logout";
}

bool wikiInWindow(
    FrameEnvironment& env, const std::filesystem::path& script, const HttpFixtureServer& server, WikiRun& run)
{
    if (!env.frame->openDocument(script.wstring()))
        return false;
    static_cast<void>(get(server, "/reset"));
    ScriptEngine& engine = env.frame->document().getEngine();
    env.frame->activateWindow();
    static_cast<void>(QTest::qWaitForWindowActive(env.frame.get()));
    run.started = nowNs();
    QTest::keyClick(env.frame.get(), Qt::Key_F5);
    bool played = false;
    std::int64_t idle = 0;
    // The play has ended when the engine no longer plays after it was seen playing (or after the
    // site has been asked for the session's last page, for a play quicker than a look).
    const bool ended = waitIdly(
        [&] {
            if (engine.isPlaying()) {
                played = true;
                return false;
            }
            if (!played && get(server, "/stats").find("/logout") == std::string::npos)
                return false;
            idle = nowNs();
            return true;
        },
        120s);
    run.wallMs = static_cast<double>(idle - run.started) / 1e6;
    if (!ended || !readWikiSite(server, run) || !run.saved) {
        std::fprintf(stderr, "the window's wiki play %s, %d requests, saved %d\n", ended ? "ended" : "did not end",
            run.requests, run.saved ? 1 : 0);
        return false;
    }
    return true;
}

bool wikiWithRunner(const std::filesystem::path& script, const HttpFixtureServer& server, WikiRun& run)
{
    static_cast<void>(get(server, "/reset"));
    run.started = nowNs();
    const int status = runRunner({ "-e", "MSHTML", "-i", "1", "-s", "0" }, script);
    run.wallMs = static_cast<double>(nowNs() - run.started) / 1e6;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || !readWikiSite(server, run) || !run.saved) {
        std::fprintf(stderr, "ostrun -e MSHTML exited with %d, %d requests, saved %d\n",
            WIFEXITED(status) ? WEXITSTATUS(status) : -1, run.requests, run.saved ? 1 : 0);
        return false;
    }
    return true;
}

// "min median max", with `decimals` places.
std::string spread(const std::vector<double>& values, int decimals = 0)
{
    char text[96];
    std::snprintf(text, sizeof text, "%7.*f %7.*f %7.*f", decimals, *std::min_element(values.begin(), values.end()),
        decimals, median(values), decimals, *std::max_element(values.begin(), values.end()));
    return text;
}

void printWiki(const std::vector<WikiRun>& window, const std::vector<WikiRun>& runner)
{
    struct Figures {
        std::vector<double> wall, start, span, end;
    };
    const auto figures = [](const std::vector<WikiRun>& runs) {
        Figures result;
        for (const WikiRun& run : runs) {
            const double first = static_cast<double>(run.pages.front().second - run.started) / 1e6;
            const double last = static_cast<double>(run.pages.back().second - run.started) / 1e6;
            result.wall.push_back(run.wallMs);
            result.start.push_back(first);
            result.span.push_back(last - first);
            result.end.push_back(run.wallMs - last);
        }
        return result;
    };
    const Figures ours = figures(window), peer = figures(runner);
    std::printf("\nwiki session, %zu alternating runs each; ms, min / median / max\n", window.size());
    std::printf("  %-34s %-23s   %-23s   ratio\n", "", "window (F5 .. idle)", "ostrun -e MSHTML");
    const auto row = [](const char* name, const std::vector<double>& a, const std::vector<double>& b) {
        std::printf("  %-34s %s   %s   %5.2f\n", name, spread(a).c_str(), spread(b).c_str(), median(a) / median(b));
    };
    row("wall (F5 / launch .. idle / exit)", ours.wall, peer.wall);
    row("start .. first request", ours.start, peer.start);
    row("first .. last page request", ours.span, peer.span);
    row("last page request .. idle / exit", ours.end, peer.end);
    std::printf("  requests served: window %d, ostrun %d\n", window.front().requests, runner.front().requests);
    // Each page's request to the next one's: the browse of that page, its quiet time included.
    const std::size_t pages = window.front().pages.size();
    for (const auto& runs : { window, runner })
        for (const WikiRun& run : runs)
            if (run.pages.size() != pages) {
                std::printf("  (the runs asked for different pages; no table per page)\n");
                return;
            }
    std::printf("  page request .. next page request (median ms): window, ostrun\n");
    for (std::size_t i = 0; i + 1 < pages; ++i) {
        std::vector<double> a, b;
        for (const WikiRun& run : window)
            a.push_back(static_cast<double>(run.pages[i + 1].second - run.pages[i].second) / 1e6);
        for (const WikiRun& run : runner)
            b.push_back(static_cast<double>(run.pages[i + 1].second - run.pages[i].second) / 1e6);
        std::printf("    %-28s %7.0f %7.0f\n", window.front().pages[i].first.c_str(), median(a), median(b));
    }
}

int playWiki(FrameEnvironment& env, int runs)
{
    HttpFixtureServer site(std::filesystem::path(OSTREL_BENCH_DIR) / "browser_replay_site.py", {});
    const std::filesystem::path script = env.folder.path() / "wiki.ox";
    if (!bench::writeWikiSession(script, L"127.0.0.1:" + std::to_wstring(site.port()))) {
        std::fprintf(stderr, "the wiki script could not be written\n");
        return 1;
    }
    // One turn of each first, not counted: the runner's first browser reads its files from disk.
    WikiRun warm;
    if (!wikiInWindow(env, script, site, warm) || !wikiWithRunner(script, site, warm = {}))
        return 1;
    std::vector<WikiRun> window, runner;
    for (int run = 0; run < runs; ++run) {
        WikiRun ours, peer;
        const bool played = run % 2 == 0 ? wikiInWindow(env, script, site, ours) && wikiWithRunner(script, site, peer)
                                         : wikiWithRunner(script, site, peer) && wikiInWindow(env, script, site, ours);
        if (!played) {
            std::fprintf(stderr, "wiki run %d: a play failed\n", run + 1);
            return 1;
        }
        window.push_back(std::move(ours));
        runner.push_back(std::move(peer));
    }
    printWiki(window, runner);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const int requests = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    const int wikiRuns = argc > 3 ? std::max(0, std::atoi(argv[3])) : runs;
    int status = 0;
    // Without a display, as the usage above says, unless the environment names a platform.
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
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
            std::printf("%d requests, %d runs; ms, min / median / max\n", requests, runs);
            std::printf("  window: F5 to first request          %s\n", spread(window.startMs, 1).c_str());
            std::printf("          F5 handled (window's thread) %s\n", spread(window.keyMs, 1).c_str());
            std::printf("          last answer to idle          %s\n", spread(window.endMs, 1).c_str());
            std::printf("  ostrun: launch to first request      %s\n", spread(runner.startMs, 1).c_str());
            std::printf("          last answer to exit          %s\n", spread(runner.endMs, 1).c_str());
            std::printf("  ratio window/ostrun (medians): start %.2f, end %.2f\n",
                median(window.startMs) / median(runner.startMs), median(window.endMs) / median(runner.endMs));
        }
        if (status == 0 && wikiRuns > 0)
            status = playWiki(env, wikiRuns);
        env.frame.reset();
    }
    applicationHolder().reset();
    return status;
}
