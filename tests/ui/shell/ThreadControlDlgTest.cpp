// Tools > Run Background Threads... in the real main window: the Thread Control window starts a
// load test of the open script on loopback, its table fills while the workers run, Stop ends
// them, and the figures it shows are those the console runner prints for the same script.
#include "tests/ui/support/ProgramWait.h"
#include "ui/shell/ThreadControlDlg.h"

#include "app/items/http/Request.h"
#include "app/loadtest/ThreadControl.h"
#include "app/loadtest/ThreadController.h"
#include "app/loadtest/ThreadItem.h"
#include "app/tree/HandlerFactory.h"
#include "app/tree/ItemHandler.h"
#include "app/shell/DocumentFile.h"
#include "app/shell/OstrelDoc.h"
#include "core/model/Statistics.h"
#include "core/engine/Step.h"
#include "ui/shell/CommandTable.h"
#include "ui/toolkit/CDlgItemResizer.h"

#include "base/Text.h"
#include "platform/http/HttpClient.h"
#include "tests/support/HttpFixtureServer.h"
#include "tests/support/TestLabels.h"
#include "tests/support/TestSupport.h"
#include "tests/ui/support/WindowTestSupport.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <sstream>

#include <sys/resource.h>

using namespace ostrel;
using namespace ostrel::test;
using namespace std::chrono_literals;

namespace {

// A new script with what `build` adds to its root, saved as .ox.
std::filesystem::path saveScript(const std::filesystem::path& file, const std::function<void(COstrelDoc&)>& build)
{
    COstrelDoc document;
    document.file().onNewDocument();
    document.file().resetDocument();
    build(document);
    if (!document.file().onSaveDocument(file.wstring()))
        throw std::runtime_error("the test script could not be written");
    return file;
}

// A step of requests to the paths on the host, saved as .ox.
std::filesystem::path writeScript(
    const std::filesystem::path& file, const std::wstring& host, const std::vector<std::wstring>& paths)
{
    return saveScript(file, [&](COstrelDoc& document) {
        auto& step = static_cast<Step&>(*document.getRoot().addItem(std::make_unique<Step>(&document, L"Step 1")));
        for (const std::wstring& path : paths) {
            auto& request = static_cast<Request&>(*step.addItem(std::make_unique<Request>(&document)));
            request.setProtocol(L"http");
            request.setHost(host);
            request.setPath(path);
        }
    });
}

struct Figures {
    int responses = 0;
    int errors = 0;
    double averageTime = 0;
};
using Table = std::map<std::wstring, Figures>;

template <typename Widget> Widget& dialogControl(QWidget& dialog, int id)
{
    auto* found = dialog.findChild<Widget*>(idcName(id));
    if (!found)
        throw std::runtime_error("no control " + std::to_string(id));
    return *found;
}

Table tableOf(QTreeWidget& list)
{
    Table table;
    for (int row = 0; row < list.topLevelItemCount(); ++row) {
        const QTreeWidgetItem& item = *list.topLevelItem(row);
        table[item.text(ThreadControl::URL).toStdWString()] = { item.text(ThreadControl::RESPONSES).toInt(),
            item.text(ThreadControl::ERRORS).toInt(), item.text(ThreadControl::AVG_TIME).trimmed().toDouble() };
    }
    return table;
}

// The rows of the runner's statistics table: "<name padded> <avg> <responses> <errors>".
Table parseRunnerTable(const std::string& out, const Table& names)
{
    Table table;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        for (const auto& [name, figures] : names) {
            const std::string narrow = QString::fromStdWString(name).toStdString();
            if (line.rfind(narrow, 0) != 0 || line.size() == narrow.size() || line[narrow.size()] != ' ')
                continue;
            Figures read;
            if (std::sscanf(line.c_str() + narrow.size(), "%lf %d %d", &read.averageTime, &read.responses, &read.errors)
                == 3)
                table[name] = read;
        }
    }
    return table;
}

std::filesystem::path ostrunProgram()
{
    expectProgramLabel();
    // The test program lives in <build>/tests, the runner in <build>/runner.
    return std::filesystem::canonical("/proc/self/exe").parent_path().parent_path() / "runner" / "ostrun";
}

// Whether the table has its rows and each has filled the statistics' window of response times.
bool allWindowsFull(const Table& table, std::size_t rows)
{
    if (table.size() < rows)
        return false;
    const int full = static_cast<int>(Statistics::WINDOW);
    return std::all_of(table.begin(), table.end(), [&](const auto& row) { return row.second.responses >= full; });
}

// The counts the loopback site of tests/fixtures/servers/counting_site.py keeps, by path.
std::map<std::string, int> siteCounts(const HttpFixtureServer& site)
{
    http::HttpClient client;
    http::HttpRequest request;
    request.url = site.url("/stats");
    std::istringstream words(client.send(request).body);
    std::map<std::string, int> counts;
    std::string name;
    int count = 0;
    while (words >> name >> count)
        counts[name] = count;
    return counts;
}

// The row of a table whose name ends with the host's path (before the item's id).
const Figures* rowFor(const Table& table, const std::wstring& hostPath)
{
    for (const auto& [name, figures] : table)
        if (name.rfind(hostPath + L" (", 0) == 0 || name.find(L"] " + hostPath + L" (") != std::wstring::npos)
            return &figures;
    return nullptr;
}

} // namespace

// Typed values the window refuses, and a count of 0: nothing starts and the start side stays.
TEST(ThreadControlWindow, RefusedInputStartsNothing)
{
    FrameEnvironment env;
    CMainFrame& frame = *env.frame;
    ASSERT_TRUE(frame.action(commands::RUN_BACKGROUND_THREADS)->isEnabled());
    struct Case {
        const char* threads;
        const char* stagger;
        std::wstring_view message; // empty: none
    };
    const Case cases[] = {
        { "many", "0", ThreadControl::INVALID_THREAD_COUNT },
        { "2", "1001", ThreadControl::STAGGER_OUT_OF_RANGE },
        { "0", "0", {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.threads + std::string(" / ") + c.stagger);
        env.messages->shown.clear();
        bool seen = false;
        whenModalShown([&](QWidget& dialog) {
            seen = true;
            EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Thread Control"));
            dialogControl<QLineEdit>(dialog, ThreadControlDlg::THREADS_ID).setText(QString::fromLatin1(c.threads));
            dialogControl<QLineEdit>(dialog, ThreadControlDlg::STAGGER_ID).setText(QString::fromLatin1(c.stagger));
            QTest::mouseClick(&dialogControl<QPushButton>(dialog, ThreadControlDlg::START_ID), Qt::LeftButton);
            EXPECT_TRUE(dialogControl<QPushButton>(dialog, ThreadControlDlg::START_ID).isEnabled());
            EXPECT_FALSE(dialogControl<QPushButton>(dialog, ThreadControlDlg::STOP_ID).isEnabled());
            QTest::mouseClick(&dialogControl<QPushButton>(dialog, ThreadControlDlg::CLOSE_ID), Qt::LeftButton);
        });
        frame.action(commands::RUN_BACKGROUND_THREADS)->trigger();
        ASSERT_TRUE(seen);
        if (c.message.empty())
            EXPECT_TRUE(env.messages->shown.empty());
        else
            EXPECT_EQ(env.messages->shown, std::vector<std::wstring> { std::wstring(c.message) });
        auto* dialog = frame.findChild<ThreadControlDlg*>();
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->control().getController().getThreadCount(), 0);
    }
    // One window for the frame's life, keeping what was typed.
    EXPECT_EQ(frame.findChildren<ThreadControlDlg*>().size(), 1);
}

OSTREL_TEST_LABEL(ThreadControlProgram, e2e);

// The run the window starts fills its table live (every row past the statistics' window of
// samples), keeps running while the window is closed and stops on Stop; ostrun prints the same rows
// for the same script, every play counted (2 threads of 60 iterations: 120 a request, however
// small the window), and average times of the same order.
TEST(ThreadControlProgram, LiveFiguresStopAndMatchTheConsoleRunner)
{
    HttpFixtureServer& site = HttpFixtureServer::httpbin();
    FrameEnvironment env;
    CMainFrame& frame = *env.frame;
    const std::wstring host = L"127.0.0.1:" + std::to_wstring(site.port());
    const auto script = writeScript(env.folder.file("load.ox"), host, { L"/get", L"/status/500", L"/bytes/64" });
    ASSERT_TRUE(frame.openDocument(script.wstring()));

    // Start, then close: the workers go on.
    whenModalShown([&](QWidget& dialog) {
        EXPECT_EQ(dialogControl<QLineEdit>(dialog, ThreadControlDlg::THREADS_ID).text(), QStringLiteral("1"));
        dialogControl<QLineEdit>(dialog, ThreadControlDlg::THREADS_ID).setText(QStringLiteral("2"));
        dialogControl<QLineEdit>(dialog, ThreadControlDlg::STAGGER_ID).setText(QStringLiteral("0"));
        QTest::mouseClick(&dialogControl<QPushButton>(dialog, ThreadControlDlg::START_ID), Qt::LeftButton);
        EXPECT_FALSE(dialogControl<QPushButton>(dialog, ThreadControlDlg::START_ID).isEnabled());
        EXPECT_TRUE(dialogControl<QPushButton>(dialog, ThreadControlDlg::STOP_ID).isEnabled());
        QTest::mouseClick(&dialogControl<QPushButton>(dialog, ThreadControlDlg::CLOSE_ID), Qt::LeftButton);
    });
    frame.action(commands::RUN_BACKGROUND_THREADS)->trigger();
    ASSERT_TRUE(env.messages->shown.empty());
    auto& window = *frame.findChild<ThreadControlDlg*>();
    ThreadController& controller = window.control().getController();
    EXPECT_EQ(controller.getThreadCount(), 2);

    // Open again: the stop side is enabled, and the table refreshes on its own timer.
    Table live;
    whenModalShown([&](QWidget& dialog) {
        EXPECT_FALSE(dialogControl<QPushButton>(dialog, ThreadControlDlg::START_ID).isEnabled());
        window.setRefreshInterval(100);
        auto& list = dialogControl<QTreeWidget>(dialog, ThreadControlDlg::LIST_ID);
        EXPECT_TRUE(waitUntil([&] { return allWindowsFull(tableOf(list), 3); }, 60s));
        QTest::mouseClick(&dialogControl<QPushButton>(dialog, ThreadControlDlg::STOP_ID), Qt::LeftButton);
        EXPECT_TRUE(dialogControl<QPushButton>(dialog, ThreadControlDlg::START_ID).isEnabled());
        EXPECT_FALSE(dialogControl<QPushButton>(dialog, ThreadControlDlg::STOP_ID).isEnabled());
        EXPECT_TRUE(waitUntil([&] { return controller.isSettled(); }, 10s));
        window.refreshStatistics();
        live = tableOf(list);
        QTest::mouseClick(&dialogControl<QPushButton>(dialog, ThreadControlDlg::CLOSE_ID), Qt::LeftButton);
    });
    frame.action(commands::RUN_BACKGROUND_THREADS)->trigger();
    EXPECT_EQ(controller.getThreadCount(), 0);
    ASSERT_EQ(live.size(), 3u);

    // The console runner on the same script, more iterations than the windows hold.
    QProcess runner;
    runner.start(QString::fromStdString(ostrunProgram().string()),
        { QStringLiteral("-n"), QStringLiteral("2"), QStringLiteral("-s"), QStringLiteral("0"), QStringLiteral("-i"),
            QStringLiteral("60"), QString::fromStdWString(script.wstring()) });
    ASSERT_TRUE(waitForProgramEnd(runner, 120s, "ostrun"));
    const std::string out = runner.readAllStandardOutput().toStdString();
    const Table printed = parseRunnerTable(out, live);
    ASSERT_EQ(printed.size(), live.size()) << out;
    for (const auto& [name, shown] : live) {
        SCOPED_TRACE(QString::fromStdWString(name).toStdString());
        const Figures& byRunner = printed.at(name);
        const bool fails = name.find(L"/status/500") != std::wstring::npos;
        EXPECT_EQ(byRunner.responses, 120);
        EXPECT_EQ(byRunner.errors, fails ? 120 : 0);
        EXPECT_GE(shown.responses, static_cast<int>(Statistics::WINDOW));
        EXPECT_EQ(shown.errors, fails ? shown.responses : 0);
        // Times are measured twice, on two runs: the same order, not the same milliseconds.
        EXPECT_LE(std::abs(shown.averageTime - byRunner.averageTime),
            std::max(25.0, 0.75 * std::max(shown.averageTime, byRunner.averageTime)));
    }
    const bool failing = [&] {
        for (const auto& [name, shown] : live)
            if (name.find(L"/status/500") != std::wstring::npos)
                return shown.errors > 0;
        return false;
    }();
    EXPECT_TRUE(failing) << "the failing request counts its errors";
}

// A Thread Control whose plays wait for nothing (it is empty, or its request's address cannot be
// sent), played with Ctrl+F5 for a fixed time: every one of its threads starts, none of them
// keeps a processor busy while they run, and play ends on time.
TEST(ThreadControlProgram, AThreadControlThatWaitsForNothingStartsEveryThreadAndKeepsNoProcessorBusy)
{
    constexpr int THREADS = 20;
    for (const bool unsendable : { false, true }) {
        SCOPED_TRACE(unsendable ? "a request that cannot be sent" : "empty");
        FrameEnvironment env;
        CMainFrame& frame = *env.frame;
        const std::filesystem::path script = saveScript(env.folder.file("threads.ox"), [&](COstrelDoc& document) {
            auto& threads
                = static_cast<ThreadItem&>(*document.getRoot().addItem(std::make_unique<ThreadItem>(&document)));
            threads.setMaxThreads(THREADS);
            threads.setDurationType(1);
            threads.setDurationTimeSeconds(3);
            if (unsendable) {
                auto& request = static_cast<Request&>(*threads.addItem(std::make_unique<Request>(&document)));
                request.setHost(L"no such host"); // the address does not parse
                request.setPath(L"/get");
            }
        });
        ASSERT_TRUE(frame.openDocument(script.wstring()));
        frame.show();
        static_cast<void>(QTest::qWaitForWindowExposed(&frame));
        COstrelDoc& document = frame.document();
        ThreadItem* threads = nullptr;
        for (const auto& child : document.getRoot().getSubItems())
            if (auto* item = dynamic_cast<ThreadItem*>(child.get()))
                threads = item;
        ASSERT_NE(threads, nullptr);
        const auto label = [&] {
            ItemHandler* handler = document.getHandlerFactory()->getHandler(threads->getId());
            return handler ? handler->getLabel() : std::wstring();
        };

        frame.activateWindow();
        const auto played = std::chrono::steady_clock::now();
        QTest::keyClick(&frame, Qt::Key_F5, Qt::ControlModifier);
        const std::wstring allRunning = format(L"%d Running", THREADS);
        ASSERT_TRUE(waitUntil([&] { return label() == allRunning; }, 20s)) << toUtf8(label());

        const auto processorTime = [] {
            rusage usage {};
            getrusage(RUSAGE_SELF, &usage);
            return std::chrono::seconds(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
                + std::chrono::microseconds(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
        };
        const auto before = processorTime();
        QTest::qWait(1000);
        // Failed plays are counted and recorded, which takes its time on a loaded machine: for
        // them the bound is on the plays below.
        if (!unsendable) {
            EXPECT_LT(processorTime() - before, 500ms) << "the threads keep the processors busy";
        }
        EXPECT_EQ(label(), allRunning);

        ASSERT_TRUE(waitUntil([&] { return !document.getEngine().isPlaying(); }, 30s)) << toUtf8(label());
        EXPECT_TRUE(waitUntil([&] { return threads->getThreadController().getThreadCount() == 0; }, 10s));
        if (unsendable) {
            // One play an iteration and one iteration a poll of 50 ms, and one more at the end: a
            // thread that spun would fail thousands of times a second.
            const auto elapsed = std::chrono::steady_clock::now() - played;
            const int failed = threads->getSummary().getFailed();
            EXPECT_GT(failed, 0) << "the request's failures are counted";
            EXPECT_LE(failed, THREADS * static_cast<int>(elapsed / 50ms + 2));
        }
    }
}

// A run the window starts and stops counts every request the server received, on the row of its
// URL: its Responses and Errors are the server's counts, as ostrun's are for its own run of the
// same script, both past the statistics' window of samples. The site answers each request after
// 20 ms, so that Stop lands while requests are under way.
TEST(ThreadControlProgram, StoppedRunCountsWhatTheServerReceivedAsTheConsoleRunnerDoes)
{
    HttpFixtureServer site(fixturesDir() / "servers" / "counting_site.py", { "--delay-ms", "20" });
    FrameEnvironment env;
    CMainFrame& frame = *env.frame;
    const std::wstring host = L"127.0.0.1:" + std::to_wstring(site.port());
    const auto script = saveScript(env.folder.file("counted.ox"), [&](COstrelDoc& document) {
        auto& step = static_cast<Step&>(*document.getRoot().addItem(std::make_unique<Step>(&document, L"Step 1")));
        for (const auto& [path, label] : std::vector<std::pair<std::wstring, std::wstring>> {
                 { L"/a", L"" }, { L"/b", L"second" }, { L"/fail/c", L"" }, { L"/fail/d", L"labelled failure" } }) {
            auto& request = static_cast<Request&>(*step.addItem(std::make_unique<Request>(&document)));
            request.setProtocol(L"http");
            request.setHost(host);
            request.setPath(path);
            request.setLabel(label);
        }
    });
    ASSERT_TRUE(frame.openDocument(script.wstring()));
    const std::vector<std::string> paths { "a", "b", "fail/c", "fail/d" };
    const auto expectCounted = [&](const Table& table, const std::map<std::string, int>& received) {
        std::string listed;
        for (const auto& [name, figures] : table)
            listed += toUtf8(name) + ": " + std::to_string(figures.responses) + " / " + std::to_string(figures.errors)
                + "\n";
        for (const auto& [name, count] : received)
            listed += "received " + name + ": " + std::to_string(count) + "\n";
        SCOPED_TRACE(listed);
        for (const std::string& path : paths) {
            SCOPED_TRACE(path);
            const Figures* row = rowFor(table, host + L"/" + fromUtf8(path));
            ASSERT_NE(row, nullptr);
            const int count = received.contains(path) ? received.at(path) : 0;
            EXPECT_GT(count, 0);
            EXPECT_EQ(row->responses, count);
            EXPECT_EQ(row->errors, path.starts_with("fail/") ? count : 0);
        }
        // One row a request: a failure is counted on its request's row, labelled or not.
        EXPECT_EQ(table.size(), paths.size());
    };

    Table shown;
    std::map<std::string, int> received;
    whenModalShown([&](QWidget& dialog) {
        auto& window = dynamic_cast<ThreadControlDlg&>(dialog);
        window.control().getController().setStopGrace(60s);
        dialogControl<QLineEdit>(dialog, ThreadControlDlg::THREADS_ID).setText(QStringLiteral("3"));
        dialogControl<QLineEdit>(dialog, ThreadControlDlg::STAGGER_ID).setText(QStringLiteral("0"));
        QTest::mouseClick(&dialogControl<QPushButton>(dialog, ThreadControlDlg::START_ID), Qt::LeftButton);
        EXPECT_TRUE(waitUntil(
            [&] {
                const auto counts = siteCounts(site);
                return counts.contains("fail/d") && counts.at("fail/d") > static_cast<int>(Statistics::WINDOW);
            },
            30s));
        QTest::mouseClick(&dialogControl<QPushButton>(dialog, ThreadControlDlg::STOP_ID), Qt::LeftButton);
        EXPECT_TRUE(waitUntil([&] { return window.control().getController().isSettled(); }, 30s));
        window.refreshStatistics();
        shown = tableOf(dialogControl<QTreeWidget>(dialog, ThreadControlDlg::LIST_ID));
        received = siteCounts(site);
        QTest::mouseClick(&dialogControl<QPushButton>(dialog, ThreadControlDlg::CLOSE_ID), Qt::LeftButton);
    });
    frame.action(commands::RUN_BACKGROUND_THREADS)->trigger();
    ASSERT_TRUE(env.messages->shown.empty());
    {
        SCOPED_TRACE("the window");
        expectCounted(shown, received);
    }

    // ostrun on the same script, 3 threads of 40 iterations: 120 of each request.
    http::HttpClient client;
    http::HttpRequest reset;
    reset.url = site.url("/reset");
    static_cast<void>(client.send(reset));
    QProcess runner;
    runner.start(QString::fromStdString(ostrunProgram().string()),
        { QStringLiteral("-n"), QStringLiteral("3"), QStringLiteral("-s"), QStringLiteral("0"), QStringLiteral("-i"),
            QStringLiteral("40"), QString::fromStdWString(script.wstring()) });
    ASSERT_TRUE(waitForProgramEnd(runner, 120s, "ostrun"));
    const std::string out = runner.readAllStandardOutput().toStdString();
    const Table printed = parseRunnerTable(out, shown);
    const std::map<std::string, int> byRunner = siteCounts(site);
    SCOPED_TRACE("ostrun\n" + out);
    for (const std::string& path : paths)
        EXPECT_EQ(byRunner.contains(path) ? byRunner.at(path) : 0, 120) << path;
    expectCounted(printed, byRunner);
}
