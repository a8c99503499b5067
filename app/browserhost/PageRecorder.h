#pragma once
// The browser host's recording part, whichever browser shows the page (the off-screen engine, the
// embedded view): turns what the page does into the document's recording signals. A document
// request of the top frame starts a new browse (newBrowse, with the URL, body and headers as
// sent); documents of frames and XMLHttpRequests made meanwhile join it; the browser's completion
// captures the new page's forms as they loaded and reports navigation complete; XMLHttpRequests
// and their responses are reported as they happen. The forms as the tester left them come from
// the frames' own reports, so they are right even when the page has gone by the time they are
// read; a "javascript:" link becomes a browse of its own only when the preferences say so.
//
// The browser's thread only (the UI thread for recording). Holds no connections: the browser's
// adapter (EngineRecorder, ViewRecorder) calls in.

#include "core/browser/BrowserHandles.h"
#include "core/browser/BrowserNavigation.h"
#include "core/browser/FormStateCapture.h"
#include "core/browser/MultipartRebuild.h"
#include "core/browser/RequestInfo.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel {

class BrowseContext;
class Browser;
class RecordingHost;
class PlayDocument;

class PageRecorder {
public:
    static constexpr std::wstring_view RECORD_JAVASCRIPT = L"Record JavaScript Requests";
    static constexpr int RECORD_JAVASCRIPT_DEFAULT = 0;

    // What the recorder asks of the browser; the functions must stay callable while it lives.
    struct Page {
        Browser* browser = nullptr; // never null
        std::function<std::shared_ptr<BrowseContext>()> context; // the browser's current browse
        std::function<FrameId()> topFrame; // null before the page exists
        std::function<ChosenFiles()> chosenFiles; // the files the user chose; may be empty (none)
        // For a window a page opened: the target its first browse names, so that the recorded
        // request opens that window again at play. Empty (none) for the program's own browser.
        std::function<std::wstring()> windowTarget;
    };
    // Who keeps the browse's list of XMLHttpRequests: the recorder alone, or a page hook of the
    // browser too (then the recorder adds only those the hook has not, once).
    enum class XhrEntries { Recorder, SharedWithPageHook };

    // The document must implement RecordingHost (else GenericException); it must outlive the
    // recorder.
    PageRecorder(PlayDocument& document, Page page, XhrEntries entries);
    PageRecorder(const PageRecorder&) = delete;
    PageRecorder& operator=(const PageRecorder&) = delete;
    ~PageRecorder();

    // A request of the page was captured: its frame, Chromium's resource type and its record.
    void onRequestStarted(const FrameId& frame, const std::string& type, const RequestInfo::Ptr& record);
    // The same request's body is in the record now.
    void onRequestFinished(const std::string& type, const RequestInfo::Ptr& record);
    // The browser found its browse complete. Blocks (reads the page's forms).
    void onBrowseComplete(const std::shared_ptr<BrowseContext>& context);
    // A frame reported its forms as they stand (the tester typed or pressed the mouse there).
    void onFormsReported(const FrameId& frame, std::string json);
    // The tester pressed the mouse in the page: the forms as the frames last reported them are
    // those at the event.
    void onTesterEvent();
    // The tester clicked an element that loads nothing (yet): the document hears of it.
    void onPassiveNavigation(const std::shared_ptr<BrowseContext>& context);
    // A new window's browser began to report only after the window's first page was requested:
    // that page (its address as it stands, the referer it was given; the body, if any, is not
    // known) becomes the window's first browse. Nothing when a browse was reported already.
    void onFirstPageUnseen(const std::wstring& url, const std::wstring& referer);
    // The tester clicked a "javascript:" link: a new browse of that address while the preference
    // "Record JavaScript Requests" is on, nothing otherwise.
    void onJavascriptLink(const std::wstring& url);
    // The tester submitted a form that uploads files: its entries as the page listed them. The
    // network reports such a body without its parts; the browse's body is made from these, with
    // the bytes of the files the user chose.
    void onUploadSubmitted(std::string entriesJson);

private:
    [[nodiscard]] std::string bodyOf(const RequestInfo& record) const;
    // The top frame's new browse: its first navigation, the request's headers and body.
    void beginBrowse(
        BrowseContext& context, BrowserNavigation navigation, const std::wstring& headers, const std::string& body);
    void announceBrowse(const std::shared_ptr<BrowseContext>& context);
    // The top document's charset as the page names it; empty when it cannot be read. Blocks.
    [[nodiscard]] std::wstring pageCharset() const;
    void completeUpload();

    PlayDocument& m_document;
    RecordingHost& m_host;
    Page m_page;
    XhrEntries m_entries;
    bool m_browseOpen = false; // a browse was reported new and not yet complete
    bool m_firstBrowse = true; // no browse of the top frame was reported yet
    std::vector<FrameForms> m_loadedForms; // the page's frames in order, forms as loaded
    std::map<FrameId, std::string> m_reportedForms; // the frames' reports since the page loaded
    std::string m_submittedEntries; // of the upload form the tester submitted on this page
    std::shared_ptr<BrowseContext> m_uploadContext; // a browse that posted an upload without its body
    std::string m_uploadBoundary;
    // The charset of the page the tester is on: a form it submits is sent in it, so the recorded
    // request reads its parameters in it (empty when the page could not tell).
    std::wstring m_pageCharset;
};

} // namespace ostrel
