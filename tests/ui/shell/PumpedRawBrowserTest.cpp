#include "ui/shell/PumpedRawBrowser.h"

#include "app/items/http/Request.h"
#include "app/shell/DocumentCommands.h"
#include "app/shell/DocumentFile.h"
#include "app/shell/OstrelDoc.h"
#include "core/browser/BrowseContext.h"
#include "core/browser/BrowserList.h"
#include "core/engine/ScriptEngine.h"
#include "core/engine/Step.h"
#include "core/model/Summary.h"

#include "tests/support/HttpFixtureServer.h"
#include "tests/support/TestLabels.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

using namespace ostrel;
using namespace ostrel::test;
using namespace std::chrono_literals;

namespace {

// The program's application object where the test program has one (the main window's tests make
// it); a plain core application in the ThreadSanitizer program, which builds no widgets.
void ensureApplication()
{
    if (QCoreApplication::instance())
        return;
    static int argc = 1;
    static char name[] = "test_pumped_raw_browser";
    static char* argv[] = { name, nullptr };
    static auto* app = new QCoreApplication(argc, argv);
    static_cast<void>(app);
}

bool waitForWorker(const std::function<bool()>& condition, std::chrono::milliseconds deadline)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > deadline.count())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// Counts the document's changes and where they happened. Listening at the root, it sees every
// change an item of the tree announces (each climbs to the root).
class ChangeThreads {
public:
    ChangeThreads(std::thread::id owner, ScriptItem& root)
        : m_owner(owner)
        , m_changed(root.getDocument()->getItemChanges().listen(root, [this](long) { note(); }))
    {
    }
    ChangeThreads(const ChangeThreads&) = delete;
    ChangeThreads& operator=(const ChangeThreads&) = delete;

    void note()
    {
        ++m_seen;
        if (std::this_thread::get_id() != m_owner)
            ++m_elsewhere;
    }
    [[nodiscard]] int seen() const { return m_seen; }
    [[nodiscard]] int elsewhere() const { return m_elsewhere; }

private:
    std::thread::id m_owner;
    std::atomic<int> m_seen = 0;
    std::atomic<int> m_elsewhere = 0;
    ItemChangeNotifier::Subscription m_changed;
};

Request& addRawRequest(ScriptItem& step, COstrelDoc& document, const std::wstring& host, const std::wstring& path)
{
    auto& request = static_cast<Request&>(*step.addItem(std::make_unique<Request>(&document)));
    request.setProtocol(L"http");
    request.setHost(host);
    request.setPath(path);
    return request;
}

} // namespace

OSTREL_TEST_LABEL(PumpedRawBrowser, threads);

// The pumped engine waits for the network off the interface thread, but the play's changes (the
// browse signals, responses, errors, items finished) belong to the document's thread: a play of
// answers, a server error, a redirect and a refused connection changes the tree only there.
TEST(PumpedRawBrowser, PlayChangesTheTreeOnlyOnTheDocumentsThread)
{
    ensureApplication();
    const std::wstring host = L"127.0.0.1:" + std::to_wstring(HttpFixtureServer::httpbin().port());
    const std::wstring refused = L"127.0.0.1:" + std::to_wstring(unusedLoopbackPort());

    COstrelDoc document;
    document.file().onNewDocument();
    document.file().resetDocument();
    ScriptItem& step = *document.getRoot().addItem(std::make_unique<Step>(&document, L"Step 1"));
    const struct {
        std::wstring host, path;
    } requests[] = {
        { host, L"/get" },
        { host, L"/delay/1" }, // long enough for the interface thread to run meanwhile
        { host, L"/status/404" },
        { host, L"/redirect/2" },
        { refused, L"/nothing" },
        { host, L"/get" },
    };
    for (const auto& request : requests)
        addRawRequest(step, document, request.host, request.path);

    PumpedRawBrowser browser(L"Ostrel Test");
    browser.setProxy("");
    browser.setDocument(&document);
    browser.resetState();
    document.setPrimaryBrowser(&browser);
    document.getBrowserList()->registerBrowser(&browser);
    const boost::signals2::scoped_connection completed = browser.browseCompleteSignal.connect(
        [&document](const std::shared_ptr<BrowseContext>& context) { document.navigationCompleteSignal(context); });
    const boost::signals2::scoped_connection started = browser.browseStartedSignal.connect(
        [&document](const std::shared_ptr<BrowseContext>& context) { document.documentCompleteSignal(context); });

    ChangeThreads changes(std::this_thread::get_id(), document.getRoot());
    const boost::signals2::scoped_connection played
        = document.itemPlayedSignal.connect([&changes](Playable*) { changes.note(); });
    document.setViewsUpdater([&changes](long, Persistent*) { changes.note(); });

    // The frame's tick: the engine is never entered while a fetch is out.
    QTimer tick;
    tick.setInterval(5);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        if (!browser.isInCall())
            document.getEngine().tick();
    });
    tick.start();
    // Another timer (a timer is never fired again inside its own slot): the interface thread
    // runs while the network is awaited.
    bool sawFetchOut = false;
    QTimer probe;
    probe.setInterval(5);
    QObject::connect(&probe, &QTimer::timeout, [&] { sawFetchOut = sawFetchOut || browser.isInCall(); });
    probe.start();

    DocumentCommands commands(document);
    commands.onPlayAll();
    ASSERT_TRUE(waitForWorker([&] { return !document.getEngine().isPlaying(); }, 60s));
    tick.stop();
    probe.stop();

    EXPECT_EQ(document.getRoot().getSummary().getPlayed(), static_cast<int>(std::size(requests)));
    EXPECT_TRUE(sawFetchOut) << "the interface thread did not run while a fetch was out";
    EXPECT_GT(changes.seen(), 0);
    EXPECT_EQ(changes.elsewhere(), 0) << "of " << changes.seen() << " changes";

    document.setViewsUpdater({});
    document.getBrowserList()->unregister(&browser);
    document.setPrimaryBrowser(nullptr);
}
