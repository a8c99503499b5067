/*
 * Supplies the browsers these tests drive and the waits they depend on. A global gtest environment
 * owns the QApplication for the whole run, and BrowserUnderTest::make wraps either the off-screen
 * engine or the embedded view behind one interface. Both kinds, and ViewOnPage, count
 * browseCompleteSignal; a load resets the browser, sets the count to zero, navigates, then runs
 * events in short slices until the count rises or the time is up.
 */
#include "tests/ui/browser/BrowserViewTestSupport.h"

#include "core/browser/BrowserList.h"
#include "core/browser/ChromiumBrowserEngine.h"
#include "base/Text.h"
#include "tests/support/ChromiumTestSupport.h"
#include "tests/support/WebEngineSetup.h"

#include <QApplication>
#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

// The sanitizer options Qt WebEngine needs, once in this program.
#include "tests/support/WebEngineSanitizerOptions.h"
#include "tests/support/TestLabels.h"

namespace ostrel::test {

namespace {

// The application ends inside RUN_ALL_TESTS: WebEngine crashes when its application is destroyed
// after main has returned.
class WebEngineApplication : public ::testing::Environment {
public:
    void SetUp() override
    {
        // Comes before the QApplication because Qt WebEngine has to be set up before the
        // application object exists.
        prepareWebEngine();
        // QApplication keeps references to argc and argv for its whole life, so these are static;
        // locals would dangle once SetUp returned.
        static int argc = 1;
        static char name[] = "test_ui_browser";
        static char* argv[] = { name, nullptr };
        m_application = std::make_unique<QApplication>(argc, argv);
    }
    void TearDown() override { m_application.reset(); }

private:
    std::unique_ptr<QApplication> m_application;
};

// gtest owns its environments.
[[maybe_unused]] ::testing::Environment* const s_application
    = ::testing::AddGlobalTestEnvironment(new WebEngineApplication);

constexpr auto SLICE = std::chrono::milliseconds(20);

class OffscreenUnderTest : public BrowserUnderTest {
public:
    explicit OffscreenUnderTest(ScriptDocument& document)
        : m_document(document)
        , m_engine(sharedChromium())
    {
        m_engine.setDocument(&document);
        // Called from here and not from the base constructor: it uses the virtual browser(), which
        // only resolves once this class's members exist.
        countCompletions();
    }
    DevToolsBrowser& browser() override { return m_engine; }
    std::shared_ptr<BrowseContext> context() const override { return m_engine.getBrowseContext(); }
    const RequestInfo::List& records() const override { return m_engine.getRecords(); }
    void pump(std::chrono::milliseconds slice) override
    {
        // The document ticks once after each slice, so a 100 ms wait in slices of 20 ms ticks it
        // about five times.
        m_engine.processEvents(slice);
        m_document.tickSignal();
    }

private:
    ScriptDocument& m_document;
    ChromiumBrowserEngine m_engine;
};

class ViewUnderTest : public BrowserUnderTest {
public:
    explicit ViewUnderTest(ScriptDocument& document)
        : m_document(document)
    {
        m_view.resize(800, 600);
        m_view.show();
        m_view.setDocument(&document);
        m_view.attach();
        countCompletions();
    }
    DevToolsBrowser& browser() override { return m_view; }
    std::shared_ptr<BrowseContext> context() const override { return m_view.getBrowseContext(); }
    const RequestInfo::List& records() const override { return m_view.getRecords(); }
    void pump(std::chrono::milliseconds slice) override
    {
        processQtEvents(slice);
        m_document.tickSignal();
    }

private:
    ScriptDocument& m_document;
    CBrowserView m_view;
};

} // namespace

std::unique_ptr<BrowserUnderTest> BrowserUnderTest::make(EngineKind kind, ScriptDocument& document)
{
    expectBrowserLabel();
    if (kind == EngineKind::View)
        return std::make_unique<ViewUnderTest>(document);
    // Any kind other than View ends up here.
    return std::make_unique<OffscreenUnderTest>(document);
}

void BrowserUnderTest::countCompletions()
{
    // The connection is scoped because the lambda holds this: it is cut when the object is
    // destroyed.
    m_completions
        = browser().browseCompleteSignal.connect([this](const std::shared_ptr<BrowseContext>&) { ++completions; });
}

bool BrowserUnderTest::pumpUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // The condition is tested before the clock, so one that already holds succeeds even with a
    // zero timeout, and one met during the last slice still counts. The wait can overrun its
    // timeout by about a slice.
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        pump(SLICE);
    }
    return true;
}

bool BrowserUnderTest::load(const std::string& url, const std::wstring& frame)
{
    browser().resetState();
    // Zeroed after the reset and before navigate: a completion raised by the reset is dropped, one
    // raised inside navigate is kept.
    completions = 0;
    browser().navigate({ fromUtf8(url), frame, {}, {} });
    return pumpUntil([&] { return completions > 0; }, PAGE_WAIT);
}

ViewOnPage::ViewOnPage(ScriptDocument& script, BrowserDocument& browsers)
    : m_browsers(browsers)
{
    expectBrowserLabel();
    view.resize(800, 600);
    view.show();
    view.setDocument(&script);
    browsers.setPrimaryBrowser(&view);
    // A document without a browser list is accepted; the destructor makes the same check.
    if (BrowserList* list = browsers.getBrowserList())
        list->registerBrowser(&view);
    view.attach();
    m_completions = view.browseCompleteSignal.connect([this](const std::shared_ptr<BrowseContext>&) { ++completions; });
}

ViewOnPage::~ViewOnPage()
{
    // Runs before the members are destroyed, so the list lets go of the view while it is still
    // alive.
    if (BrowserList* list = m_browsers.getBrowserList())
        list->unregister(&view);
}

void ViewOnPage::startLoading(const std::string& url)
{
    view.resetState();
    completions = 0;
    view.navigate({ fromUtf8(url), {}, {}, {} });
}

bool ViewOnPage::load(const std::string& url)
{
    startLoading(url);
    const bool loaded = pumpUntil([&] { return completions > 0; });
    EXPECT_TRUE(loaded) << "no completion for " << url;
    return loaded;
}

bool ViewOnPage::pumpUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout)
{
    return processQtEventsUntil(condition, timeout);
}

void processQtEvents(std::chrono::milliseconds time)
{
    QEventLoop loop;
    // The loop runs for the full time even when no event is waiting, which is why callers that
    // wait for a condition use short slices.
    QTimer::singleShot(time, &loop, &QEventLoop::quit);
    loop.exec();
}

bool processQtEventsUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        processQtEvents(std::chrono::milliseconds(20));
    }
    return true;
}

} // namespace ostrel::test
