// A tester's session recorded from the off-screen engine driven with trusted input, then saved,
// reopened and replayed: by ostrun's raw engine (request mode) and by the off-screen engine
// (navigation mode). The site is tests/fixtures/servers/record_site.py.
#include "app/browserhost/EngineRecorder.h"
#include "app/browserhost/LoadedFormStates.h"
#include "app/browserhost/RecordingRequest.h"
#include "app/items/checks/Assertion.h"
#include "app/items/checks/ContentCheckItem.h"
#include "app/items/checks/Timer.h"
#include "app/items/http/FormPartItem.h"
#include "app/items/http/Parameter.h"
#include "app/items/http/Request.h"
#include "app/items/variables/VariableSetter.h"
#include "app/shell/OstrelDoc.h"
#include "core/browser/BrowseContext.h"
#include "core/browser/BrowseEventCapture.h"
#include "core/browser/ChromiumBrowserEngine.h"
#include "core/browser/FormPopulator.h"
#include "core/browser/FormValue.h"
#include "core/browser/Navigation.h"
#include "core/engine/ResponsesItem.h"
#include "core/engine/ScriptEngine.h"
#include "core/engine/Step.h"

#include "tests/support/ChromiumTestSupport.h"
#include "tests/support/FakeBrowser.h"
#include "tests/support/HttpFixtureServer.h"
#include "tests/support/LogCapture.h"
#include "tests/support/RecordSite.h"
#include "tests/support/RecordedSiteSession.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <regex>

extern char** environ;

namespace ostrel {
namespace {

constexpr std::wstring_view TOKEN_EXPRESSION = LR"re(name="token" value="([0-9a-f]+)")re";
constexpr std::chrono::milliseconds PUMP_SLICE { 20 };

using test::RecordSite;

// The program's document recording from an off-screen engine of the shared browser.
class RecordingSession {
public:
    explicit RecordingSession(bool navigationMode)
    {
        // A step of its own: the program's default tree may hold item classes of this test program.
        doc.setCurrentStep(static_cast<Step*>(doc.getRoot().addItem(std::make_unique<Step>(&doc, L"Step 1"))));
        doc.setPrimaryBrowser(&engine);
        engine.setDocument(&doc);
        recorder = std::make_unique<EngineRecorder>(doc, engine);
        if (!doc.getEngine().isRecording())
            doc.getEngine().getCurrentState().record();
        m_navigationMode = navigationMode;
    }
    ~RecordingSession()
    {
        doc.getEngine().getCurrentState().stop();
        doc.setPrimaryBrowser(nullptr);
    }

    bool pumpUntil(const std::function<bool()>& condition)
    {
        const auto deadline = std::chrono::steady_clock::now() + test::PAGE_WAIT;
        while (!condition()) {
            if (std::chrono::steady_clock::now() >= deadline)
                return false;
            engine.processEvents(PUMP_SLICE);
            doc.tickSignal();
            doc.getEngine().tick();
        }
        return true;
    }
    // Items of the step once the browse in progress has been recorded (no placeholder left, the
    // engine quiet again).
    std::size_t settledItemCount(std::size_t before)
    {
        EXPECT_TRUE(pumpUntil([&] {
            return step().getSubItems().size() > before && !hasPlaceholder()
                && engine.getBrowseContext()->getState() == BrowseContext::NEW;
        })) << "nothing recorded after "
            << before << " items";
        return step().getSubItems().size();
    }
    void open(const std::wstring& url)
    {
        const std::size_t before = step().getSubItems().size();
        doc.setRecordMode(false); // a typed address is always a request
        engine.navigate({ url, {}, {}, {} });
        settledItemCount(before);
        doc.setRecordMode(m_navigationMode);
    }
    ElementHandle element(const std::wstring& selector)
    {
        const auto found = engine.evaluateElement(FrameId {}, L"document.querySelector('" + selector + L"')");
        EXPECT_TRUE(found.has_value()) << toUtf8(selector);
        return found.value_or(ElementHandle {});
    }
    void type(const std::wstring& selector, const std::wstring& text)
    {
        engine.clickElement(element(selector));
        engine.insertText(text);
    }
    // A trusted click that loads a page, recorded as the browser host records one: the element's
    // snapshot is taken when the click happens.
    void click(const std::wstring& selector)
    {
        const std::size_t before = step().getSubItems().size();
        const ElementHandle target = element(selector);
        engine.getBrowseContext()->setEvent(captureBrowseEvent(engine, target, L"click"));
        doc.getLoadedFormStates().captureAtEvent(&doc, engine);
        engine.clickElement(target);
        settledItemCount(before);
    }
    [[nodiscard]] Step& step() { return *doc.getCurrentStep(); }
    [[nodiscard]] bool hasPlaceholder() { return test::hasRecordingPlaceholder(step()); }
    [[nodiscard]] std::wstring pageText()
    {
        const std::string text = engine.evaluate(FrameId {}, L"document.body ? document.body.innerText : ''");
        return fromUtf8(nlohmann::json::parse(text).get<std::string>());
    }

    COstrelDoc doc;
    ChromiumBrowserEngine engine { test::sharedChromium() };
    std::unique_ptr<EngineRecorder> recorder;

private:
    bool m_navigationMode = false;
};

// The session the site was built for: log in, search, upload a file, look at the frames.
void browseTheSite(RecordingSession& s, const RecordSite& site)
{
    s.open(site.url("/login"));
    s.type(L"input[name=user]", L"ann");
    s.type(L"input[name=password]", L"secret");
    s.click(L"#signin");
    ASSERT_NE(s.pageText().find(L"Welcome ann"), std::wstring::npos) << toUtf8(s.pageText());
    s.click(L"a[href=\"/search\"]");
    ASSERT_TRUE(s.pumpUntil([&] { return s.pageText().find(L"\"status\"") != std::wstring::npos; }));
    s.type(L"input[name=q]", L"pens");
    s.click(L"#find");
    s.click(L"a[href=\"/upload\"]");
    s.type(L"input[name=title]", L"notes");
    // A file input takes no typed text; the page's own files list is what a file chooser fills.
    (void)s.engine.evaluate(FrameId {},
        L"(() => { const t = new DataTransfer(); "
        L"t.items.add(new File(['line one\\r\\nline two\\r\\n'], 'a.txt', {type: 'text/plain'})); "
        L"document.querySelector('input[name=file]').files = t.files; return true; })()");
    s.click(L"#send");
    ASSERT_NE(s.pageText().find(L"received a.txt for notes"), std::wstring::npos) << toUtf8(s.pageText());
    s.click(L"a[href=\"/frames\"]");
}

int runOstrun(const std::vector<std::string>& arguments, std::string& output)
{
    const auto program = std::filesystem::canonical("/proc/self/exe").parent_path().parent_path() / "runner" / "ostrun";
    test::TempDir folder;
    const std::string log = folder.file("out.txt").string();
    std::vector<std::string> all { program.string() };
    all.insert(all.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& argument : all)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    output = test::readFileBytes(log);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(RecordedSession, RequestModeReplaysWithRawEngineOnceASetterCarriesTheToken)
{
    RecordSite site;
    test::TempDir folder;
    const std::string path = folder.file("session.ox").string();
    {
        RecordingSession s(false);
        browseTheSite(s, site);
        const std::vector<Request*> requests = test::requestsOf(s.step());
        ASSERT_NO_FATAL_FAILURE(test::expectRecordedSiteSession(requests));
        for (const Request* request : requests)
            EXPECT_GE(request->getQuiescenceTimeMs(), 500);
        EXPECT_NE(requests[1]->getHeaders().find(L"Referer: " + site.url("/login")), std::wstring::npos)
            << toUtf8(requests[1]->getHeaders());
        EXPECT_NE(requests[5]->getHeaders().find(L"Content-Type: multipart/form-data; boundary="), std::wstring::npos);

        // What a tester adds: the token taken from the login page, and a check of the login.
        auto setter = std::make_unique<VariableSetter>(&s.doc);
        setter->setType(VariableSetter::TYPE_REGEX);
        setter->setVariableName(L"token");
        setter->setRegex(std::wstring(TOKEN_EXPRESSION));
        s.step().insertAfter(std::move(setter), requests[0]);
        for (const auto& child : requests[1]->getSubItems())
            if (auto* parameter = dynamic_cast<Parameter*>(child.get()); parameter && parameter->getName() == L"token")
                parameter->setValue(L"${token}");
        // Chromium reports an upload's body without the file's bytes: the file part names the file
        // to send instead, as a tester points it at the file on disk.
        FormPartItem* filePart = nullptr;
        for (const auto& child : requests[5]->getSubItems())
            if (auto* part = dynamic_cast<FormPartItem*>(child.get());
                part && part->getHeaders().find(L"filename=\"a.txt\"") != std::wstring::npos)
                filePart = part;
        ASSERT_NE(filePart, nullptr);
        test::writeFileBytes(folder.file("a.txt"), "line one\r\nline two\r\n");
        filePart->setSourceType(std::wstring(FormPartItem::SOURCE_FILE));
        filePart->setSourceFile(folder.file("a.txt").wstring());
        auto assertion = std::make_unique<Assertion>(&s.doc);
        assertion->setViolationAction(Assertion::MARK_AS_FAILED);
        auto check = std::make_unique<ContentCheckItem>(&s.doc);
        check->setPattern(L"Welcome ann");
        check->setType(ContentCheckItem::TYPE_CONTAINS);
        assertion->addItem(std::move(check));
        s.step().insertAfter(std::move(assertion), requests[1]);
        ASSERT_TRUE(s.doc.onSaveDocument(fromUtf8(path)));
    }
    EXPECT_EQ(site.stats(), "logins 1 rejected 0 searches 1 uploads 1 status 1");
    ::testing::Test::RecordProperty("scriptBytes", static_cast<int>(std::filesystem::file_size(path)));
    COstrelDoc reopened;
    ASSERT_TRUE(reopened.onOpenDocument(fromUtf8(path)));
    ASSERT_NE(reopened.getCurrentStep(), nullptr);
    EXPECT_EQ(test::requestsOf(*reopened.getCurrentStep()).size(), 7u);

    std::string output;
    EXPECT_EQ(runOstrun({ "-i", "1", path }, output), 0) << output;
    // The raw engine runs no page scripts: the XMLHttpRequest stays a recorded sub-request.
    EXPECT_EQ(site.stats(), "logins 2 rejected 0 searches 2 uploads 2 status 1");
}

TEST(RecordedSession, NavigationModeKeepsChangedFieldsAndReplaysInTheOffscreenEngine)
{
    RecordSite site;
    test::TempDir folder;
    const std::string path = folder.file("navigations.ox").string();
    {
        RecordingSession s(true);
        test::LogCapture recordingLog("Recording");
        test::LogCapture formsLog("LoadedFormStates");
        test::LogCapture captureLog("FormStateCapture");
        test::browseForNavigations(s, site.url("/login"));
        const std::vector<std::wstring> items = test::describeRecordedItems(s.step());
        EXPECT_EQ(items, test::recordedNavigations()) << recordingLog.text() << formsLog.text() << captureLog.text();
        ASSERT_TRUE(s.doc.onSaveDocument(fromUtf8(path)));
    }
    EXPECT_EQ(site.stats(), "logins 1 rejected 0 searches 1 uploads 0 status 1");
    ::testing::Test::RecordProperty("scriptBytes", static_cast<int>(std::filesystem::file_size(path)));

    COstrelDoc replay;
    ASSERT_TRUE(replay.onOpenDocument(fromUtf8(path)));
    replay.getEngine().getCurrentState().stop();
    ChromiumBrowserEngine engine(test::sharedChromium());
    replay.setPrimaryBrowser(&engine);
    engine.setDocument(&replay);
    const boost::signals2::scoped_connection completions = engine.browseCompleteSignal.connect(
        [&](std::shared_ptr<BrowseContext> context) { replay.navigationCompleteSignal(context); });
    replay.getEngine().reset(&replay);
    replay.getEngine().setPlayMode(ScriptEngine::PLAY_CONTINUOUS);
    ASSERT_TRUE(replay.getEngine().getCurrentState().play());
    const auto deadline = std::chrono::steady_clock::now() + 4 * test::PAGE_WAIT;
    while (replay.getEngine().isPlaying() && std::chrono::steady_clock::now() < deadline) {
        engine.processEvents(PUMP_SLICE);
        replay.tickSignal();
        replay.getEngine().tick();
    }
    EXPECT_FALSE(replay.getEngine().isPlaying()) << "replay did not end";
    EXPECT_EQ(engine.getCurrentLocation(), site.url("/frames"));
    EXPECT_EQ(site.stats(), "logins 2 rejected 0 searches 2 uploads 0 status 2");
    replay.setPrimaryBrowser(nullptr);
}

} // namespace
} // namespace ostrel
