// A tester's session recorded from the embedded view driven with trusted input (Qt's mouse and
// key events on the view's focus proxy), against tests/fixtures/servers/record_site.py: what the
// view's recorder gives the document's Recording state in request and navigation mode.
#include "ui/browser/ViewRecorder.h"
#include "ui/browser/CBrowserView.h"
#include "app/browserhost/RecordingRequest.h"
#include "app/items/checks/Timer.h"
#include "app/items/http/FormPartItem.h"
#include "app/items/http/Parameter.h"
#include "app/items/http/Request.h"
#include "app/shell/OstrelDoc.h"
#include "core/browser/BrowseContext.h"
#include "core/browser/BrowseEvent.h"
#include "core/browser/FormPopulator.h"
#include "core/browser/FormValue.h"
#include "core/browser/Navigation.h"
#include "core/engine/ScriptEngine.h"
#include "core/engine/Step.h"
#include "base/Text.h"
#include "tests/support/ChromiumTestSupport.h"
#include "tests/support/FakeBrowser.h"
#include "tests/support/RecordSite.h"
#include "tests/support/RecordedSiteSession.h"
#include "tests/support/TestSupport.h"
#include "tests/ui/browser/BrowserViewTestSupport.h"

#include <QTest>
#include <QWebEngineView>

#include <gtest/gtest.h>

#include <filesystem>

namespace ostrel {
namespace {

using nlohmann::json;
using test::RecordSite;

constexpr std::chrono::milliseconds PUMP_SLICE { 20 };

// The program's document recording from an embedded view of its own.
class ViewSession {
public:
    explicit ViewSession(bool navigationMode, PreferenceSource* preferences = nullptr)
        : doc(preferences)
        , m_navigationMode(navigationMode)
    {
        doc.setCurrentStep(static_cast<Step*>(doc.getRoot().addItem(std::make_unique<Step>(&doc, L"Step 1"))));
        view.resize(1000, 700);
        view.show();
        view.setDocument(&doc);
        doc.setPrimaryBrowser(&view);
        view.attach();
        view.setFileChooser([this](bool, const std::vector<std::wstring>&) {
            ++fileDialogs;
            return filesToChoose;
        });
        recorder = std::make_unique<ViewRecorder>(doc, view);
        if (!doc.getEngine().isRecording())
            doc.getEngine().getCurrentState().record();
    }
    ViewSession(const ViewSession&) = delete;
    ViewSession& operator=(const ViewSession&) = delete;
    ~ViewSession()
    {
        doc.getEngine().getCurrentState().stop();
        recorder.reset();
        doc.setPrimaryBrowser(nullptr);
    }

    bool pumpUntil(const std::function<bool()>& condition)
    {
        const auto deadline = std::chrono::steady_clock::now() + test::PAGE_WAIT;
        while (!condition()) {
            if (std::chrono::steady_clock::now() >= deadline)
                return false;
            test::processQtEvents(PUMP_SLICE);
            doc.tickSignal();
            doc.getEngine().tick();
        }
        return true;
    }
    // Waits until the browse in progress has been recorded (no placeholder left, the view quiet).
    void settle(std::size_t before)
    {
        EXPECT_TRUE(pumpUntil([&] {
            return step().getSubItems().size() > before && !hasPlaceholder()
                && view.getBrowseContext()->getState() == BrowseContext::NEW;
        })) << "nothing recorded after "
            << before << " items";
    }
    void open(const std::wstring& url)
    {
        const std::size_t before = step().getSubItems().size();
        doc.setRecordMode(false); // a typed address is always a request
        view.navigate({ url, {}, {}, {} });
        settle(before);
        doc.setRecordMode(m_navigationMode);
    }
    // The centre of the element in the view's coordinates.
    QPoint centreOf(const std::wstring& selector)
    {
        const json box = json::parse(view.evaluate({},
            L"(() => { const r = document.querySelector('" + selector
                + L"').getBoundingClientRect(); return [r.x + r.width / 2, r.y + r.height / 2]; })()"));
        return QPoint(static_cast<int>(box[0].get<double>()), static_cast<int>(box[1].get<double>()));
    }
    [[nodiscard]] QWidget* input() const { return view.webView()->focusProxy(); }
    // A press and release of the left button on the element, as the tester's mouse gives it.
    void press(const std::wstring& selector) { QTest::mouseClick(input(), Qt::LeftButton, {}, centreOf(selector)); }
    // The tester tabs to the field (no click: in navigation mode a click there is a passive
    // navigation of its own) and types.
    void type(const std::wstring& selector, const std::wstring& text)
    {
        static_cast<void>(view.evaluate({}, L"document.querySelector('" + selector + L"').focus()"));
        QTest::keyClicks(input(), QString::fromStdWString(text));
        ASSERT_TRUE(pumpUntil([&] {
            return json::parse(view.evaluate({}, L"document.querySelector('" + selector + L"').value")) == toUtf8(text);
        })) << "typing did not arrive";
    }
    // A click that loads a page, waited for until it is recorded.
    void click(const std::wstring& selector)
    {
        const std::size_t before = step().getSubItems().size();
        press(selector);
        settle(before);
    }
    [[nodiscard]] Step& step() { return *doc.getCurrentStep(); }
    [[nodiscard]] bool hasPlaceholder() { return test::hasRecordingPlaceholder(step()); }
    [[nodiscard]] std::wstring pageText()
    {
        return fromUtf8(
            json::parse(view.evaluate({}, L"document.body ? document.body.innerText : ''")).get<std::string>());
    }

    COstrelDoc doc;
    CBrowserView view;
    std::unique_ptr<ViewRecorder> recorder;
    std::vector<std::wstring> filesToChoose; // what the tester picks in the file dialog
    int fileDialogs = 0;

private:
    bool m_navigationMode;
};

TEST(BrowserViewRecording, RequestModeGivesRequestsWithParametersRedirectsXhrsAndTheChosenFile)
{
    RecordSite site;
    test::TempDir folder;
    const std::string upload = "line one\r\nline two\r\n";
    test::writeFileBytes(folder.file("a.txt"), upload);
    std::uintmax_t scriptBytes = 0;
    {
        ViewSession s(false);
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
        // The page cannot name the file: the tester picks it in the dialog its input opens.
        s.filesToChoose = { folder.file("a.txt").wstring() };
        s.press(L"input[name=file]");
        ASSERT_TRUE(s.pumpUntil([&] { return s.fileDialogs > 0; })) << "no file dialog";
        const ChosenFiles chosen { { L"file", s.filesToChoose } };
        EXPECT_EQ(s.view.getChosenFiles(), chosen);
        s.click(L"#send");
        ASSERT_NE(s.pageText().find(L"received a.txt for notes"), std::wstring::npos) << toUtf8(s.pageText());
        s.click(L"a[href=\"/frames\"]");

        const std::vector<Request*> requests = test::requestsOf(s.step());
        ASSERT_NO_FATAL_FAILURE(test::expectRecordedSiteSession(requests));
        // The file part carries the bytes of the file the tester chose, under the page's name; the
        // button that submitted the form is sent as the browser sends it.
        std::vector<std::string> contents;
        for (const auto& child : requests[5]->getSubItems())
            if (auto* part = dynamic_cast<FormPartItem*>(child.get()))
                contents.push_back(part->getContent());
        EXPECT_EQ(contents, (std::vector<std::string> { "notes", upload, "Send" }));
        const std::string path = folder.file("session.ox").string();
        ASSERT_TRUE(s.doc.onSaveDocument(fromUtf8(path)));
        scriptBytes = std::filesystem::file_size(path);
    }
    EXPECT_EQ(site.stats(), "logins 1 rejected 0 searches 1 uploads 1 status 1");
    ::testing::Test::RecordProperty("scriptBytes", static_cast<int>(scriptBytes));
}

TEST(BrowserViewRecording, NavigationModeKeepsOnlyTheFieldsTheTesterChanged)
{
    RecordSite site;
    ViewSession s(true);
    test::browseForNavigations(s, site.url("/login"));
    const std::vector<std::wstring> items = test::describeRecordedItems(s.step());
    // The page had left by the time the browse was reported, so the fields come from what the
    // frames told at the click.
    EXPECT_EQ(items, test::recordedNavigations());
    EXPECT_EQ(site.stats(), "logins 1 rejected 0 searches 1 uploads 0 status 1");
}

// A "javascript:" link loads nothing the network sees: it becomes a browse of its own only
// while the preference asks for it.
TEST(BrowserViewRecording, AJavascriptLinkIsABrowseOnlyWhenThePreferenceIsOn)
{
    RecordSite site;
    for (const int preference : { 0, 1 }) {
        SCOPED_TRACE(preference);
        test::FakePreferences preferences;
        preferences.ints[L"Record JavaScript Requests"] = preference;
        ViewSession s(false, &preferences);
        s.open(site.url("/upload"));
        std::vector<std::wstring> browses;
        const boost::signals2::scoped_connection newBrowses
            = s.doc.getNewBrowseSignal().connect([&](const std::shared_ptr<BrowseContext>& context) {
                  browses.push_back(context->getInitialNavigation().getUrl());
              });
        static_cast<void>(s.view.evaluate({},
            L"(() => { const a = document.createElement('a'); a.id = 'js'; a.textContent = 'Run it'; "
            L"a.href = \"javascript:void(document.title='ran')\"; document.body.prepend(a); return true; })()"));
        s.press(L"#js");
        ASSERT_TRUE(s.pumpUntil([&] { return json::parse(s.view.evaluate({}, L"document.title")) == "ran"; }));
        // A frame's reports arrive in order: those of the link's click are in once a later press is.
        s.press(L"input[name=title]");
        ASSERT_TRUE(s.pumpUntil([&] {
            const std::shared_ptr<BrowseEvent> event = s.view.getBrowseContext()->getEvent();
            return event && event->tag == L"INPUT";
        }));
        const std::vector<std::wstring> expected = preference
            ? std::vector<std::wstring> { L"javascript:void(document.title='ran')" }
            : std::vector<std::wstring> {};
        EXPECT_EQ(browses, expected);
    }
}

} // namespace
} // namespace ostrel
