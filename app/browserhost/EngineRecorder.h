#pragma once
// The browser host's recording part for the off-screen engine: turns what the engine's page does
// into the document's recording signals, as the embedded view does for its page. A document
// request of the top frame starts a new browse (newBrowse, with the URL, body and headers as
// sent); documents of frames and XMLHttpRequests made meanwhile join it; the engine's completion
// captures the new page's forms as they loaded and reports navigation complete; XMLHttpRequests
// and their responses are reported as they happen. Page element events (the click that started
// a browse) are the host's to put into the browse context before the browse starts.
//
// Engine thread only (the UI thread for recording). Ends its connections when it goes.

#include "core/browser/BrowserHandles.h"
#include "core/browser/RequestInfo.h"

#include <boost/signals2/connection.hpp>

#include <memory>
#include <string>

namespace ostrel {

class BrowseContext;
class ChromiumBrowserEngine;
class RecordingHost;
class ScriptDocument;

class EngineRecorder {
public:
    // The document must implement RecordingHost; both must outlive the recorder.
    EngineRecorder(ScriptDocument& document, ChromiumBrowserEngine& engine);
    EngineRecorder(const EngineRecorder&) = delete;
    EngineRecorder& operator=(const EngineRecorder&) = delete;
    ~EngineRecorder();

private:
    void onRequestStarted(const FrameId& frame, const std::string& type, const RequestInfo::Ptr& record);
    void onRequestFinished(const std::string& type, const RequestInfo::Ptr& record);
    void onBrowseComplete(const std::shared_ptr<BrowseContext>& context);

    ScriptDocument& m_document;
    RecordingHost& m_host;
    ChromiumBrowserEngine& m_engine;
    bool m_browseOpen = false; // a browse was reported new and not yet complete
    boost::signals2::scoped_connection m_started;
    boost::signals2::scoped_connection m_finished;
    boost::signals2::scoped_connection m_complete;
};

} // namespace ostrel
