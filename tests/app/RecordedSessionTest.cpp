// A tester's session recorded from the off-screen engine driven with trusted input, then saved,
// reopened and replayed: by ostrun's raw engine (request mode) and by the off-screen engine
// (navigation mode). The site is tests/fixtures/servers/record_site.py.
#include "app/browserhost/EngineRecorder.h"
#include "app/browserhost/LoadedFormStates.h"
#include "app/browserhost/RecordingRequest.h"
#include "app/items/checks/Timer.h"
#include "app/items/http/FormPartItem.h"
#include "app/items/http/Parameter.h"
#include "app/items/http/Request.h"
#include "app/shell/DocumentExporter.h"
#include "app/shell/DocumentFile.h"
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
#include "core/report/DocumentWriters.h"

#include "tests/support/FakeBrowser.h"
#include "tests/support/HttpFixtureServer.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ProgramOnPage.h"
#include "tests/support/RecordSite.h"
#include "tests/support/RecordedScriptReplay.h"
#include "tests/support/RecordedSiteSession.h"
#include "tests/support/TestLabels.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <regex>

namespace ostrel {
namespace {

using test::RecordSite;

// The program's document recording from an off-screen engine of the shared browser.
class RecordingSession : public test::ProgramOnPage {
public:
    explicit RecordingSession(bool navigationMode)
        : ProgramOnPage(Completions::Counted)
    {
        // A step of its own: the program's default tree may hold item classes of this test program.
        doc.setCurrentStep(static_cast<Step*>(doc.getRoot().addItem(std::make_unique<Step>(&doc, L"Step 1"))));
        recorder = std::make_unique<EngineRecorder>(doc, engine);
        if (!doc.getEngine().isRecording())
            doc.getEngine().getCurrentState().record();
        m_navigationMode = navigationMode;
    }
    ~RecordingSession() { doc.getEngine().getCurrentState().stop(); }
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
        doc.record().setRecordMode(false); // a typed address is always a request
        engine.navigate({ url, {}, {}, {} });
        settledItemCount(before);
        doc.record().setRecordMode(m_navigationMode);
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
        doc.browsers().getLoadedFormStates().captureAtEvent(&doc, engine);
        engine.clickElement(target);
        settledItemCount(before);
    }
    [[nodiscard]] Step& step() { return *doc.play().getCurrentStep(); }
    [[nodiscard]] bool hasPlaceholder() { return test::hasRecordingPlaceholder(step()); }
    [[nodiscard]] std::wstring pageText()
    {
        const std::string text = engine.evaluate(FrameId {}, L"document.body ? document.body.innerText : ''");
        return fromUtf8(nlohmann::json::parse(text).get<std::string>());
    }

    std::unique_ptr<EngineRecorder> recorder;

private:
    bool m_navigationMode = false;
};

// The session the site was built for, logging in with a name beyond ASCII: the page is UTF-8, so
// the form sends it in UTF-8.
constexpr std::wstring_view USER = L"Zo\u00eb";

void browseTheSite(RecordingSession& s, const RecordSite& site)
{
    test::browseForRequests(s, site.url("/login"), std::wstring(USER), [&s] {
        // A file input takes no typed text; the page's own files list is what a file chooser fills.
        (void)s.engine.evaluate(FrameId {},
            L"(() => { const t = new DataTransfer(); "
            L"t.items.add(new File(['line one\\r\\nline two\\r\\n'], 'a.txt', {type: 'text/plain'})); "
            L"document.querySelector('input[name=file]').files = t.files; return true; })()");
    });
}

OSTREL_TEST_LABEL(RecordedSession, browser);

TEST(RecordedSession, RequestModeReplaysWithRawEngineOnceASetterCarriesTheToken)
{
    RecordSite site;
    test::TempDir folder;
    const std::string path = folder.file("session.ox").string();
    {
        RecordingSession s(false);
        ASSERT_NO_FATAL_FAILURE(browseTheSite(s, site));
        const std::vector<Request*> requests = test::requestsOf(s.step());
        ASSERT_NO_FATAL_FAILURE(test::expectRecordedSiteSession(requests));
        for (const Request* request : requests)
            EXPECT_GE(request->getQuiescenceTimeMs(), 500);
        EXPECT_NE(requests[1]->getHeaders().find(L"Referer: " + site.url("/login")), std::wstring::npos)
            << toUtf8(requests[1]->getHeaders());
        EXPECT_NE(requests[5]->getHeaders().find(L"Content-Type: multipart/form-data; boundary="), std::wstring::npos);
        // The login's parameters read in the page's charset, as the tester typed them.
        std::wstring user;
        for (const auto& child : requests[1]->getSubItems())
            if (auto* parameter = dynamic_cast<Parameter*>(child.get()); parameter && parameter->getName() == L"user")
                user = parameter->getValue();
        EXPECT_EQ(user, USER);
        // The password field's parameter is marked: what people read of the script masks it.
        std::map<std::wstring, bool> marked;
        for (const auto& child : requests[1]->getSubItems())
            if (auto* parameter = dynamic_cast<Parameter*>(child.get()))
                marked[parameter->getName()] = parameter->isPassword();
        EXPECT_TRUE(marked[L"password"]);
        EXPECT_FALSE(marked[L"user"]);

        // What a tester adds: the token taken from the login page, and a check of the login.
        ASSERT_NO_FATAL_FAILURE(test::addTokenSetterAndLoginCheck(s.doc, s.step(), requests, USER));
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
        ASSERT_TRUE(s.doc.file().onSaveDocument(fromUtf8(path)));
    }
    EXPECT_EQ(site.stats(), "logins 1 rejected 0 searches 1 uploads 1 status 1");
    ::testing::Test::RecordProperty("scriptBytes", static_cast<int>(std::filesystem::file_size(path)));
    COstrelDoc reopened;
    ASSERT_TRUE(reopened.file().onOpenDocument(fromUtf8(path)));
    ASSERT_NE(reopened.play().getCurrentStep(), nullptr);
    EXPECT_EQ(test::requestsOf(*reopened.play().getCurrentStep()).size(), 7u);
    // The script keeps the password (the replay below logs in with it); an export shows the mask.
    EXPECT_NE(test::readFileBytes(path).find("secret"), std::string::npos);
    // The archive form holds a parameter's value URL-encoded, the mask too.
    const std::pair<const char*, const char*> exports[]
        = { { "OstrelXmlWriter", "<Value>********</Value>" }, { "XmlWriter", "%2A%2A%2A%2A%2A%2A%2A%2A" } };
    for (const auto& [writerName, mask] : exports) {
        SCOPED_TRACE(writerName);
        const std::unique_ptr<DocumentWriter> exportWriter = DocumentWriters::create(writerName);
        ASSERT_TRUE(reopened.exporter().exportDocument(
            *exportWriter, folder.file("export.xml").wstring(), L"", ExportMode::Replace));
        const std::string exported = test::readFileBytes(folder.file("export.xml"));
        EXPECT_EQ(exported.find("secret"), std::string::npos) << exported;
        EXPECT_NE(exported.find(mask), std::string::npos);
    }

    std::string output;
    EXPECT_EQ(test::runOstrun({ "-i", "1", path }, output), 0) << output;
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
        // The populator's password value is marked (what people read of the script masks it).
        std::map<std::wstring, bool> marked;
        for (const auto& item : s.step().getSubItems())
            if (auto* populator = dynamic_cast<FormPopulator*>(item.get()))
                for (const FormValue* value : populator->getFormValues())
                    marked[value->getName()] = value->isPassword();
        EXPECT_EQ(marked[L"password"], true);
        EXPECT_EQ(marked[L"user"], false);
        ASSERT_TRUE(s.doc.file().onSaveDocument(fromUtf8(path)));
    }
    EXPECT_EQ(site.stats(), "logins 1 rejected 0 searches 1 uploads 0 status 1");
    ::testing::Test::RecordProperty("scriptBytes", static_cast<int>(std::filesystem::file_size(path)));

    EXPECT_EQ(test::replayInOffscreenEngine(path), site.url("/frames"));
    EXPECT_EQ(site.stats(), "logins 2 rejected 0 searches 2 uploads 0 status 2");
}

} // namespace
} // namespace ostrel
