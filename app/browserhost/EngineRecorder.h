#pragma once
// The browser host's recording part for the off-screen engine: feeds the engine's request and
// completion signals to a PageRecorder, which turns them into the document's recording signals
// as it does for the embedded view. Page element events (the click that started a browse) and
// the forms at that click are the host's to put in place before the browse starts.
//
// Engine thread only (the UI thread for recording). Ends its connections when it goes.

#include "app/browserhost/PageRecorder.h"

#include <boost/signals2/connection.hpp>

namespace ostrel {

class ChromiumBrowserEngine;
class PlayDocument;

class EngineRecorder {
public:
    // The document must implement RecordingHost; both must outlive the recorder.
    EngineRecorder(PlayDocument& document, ChromiumBrowserEngine& engine);
    EngineRecorder(const EngineRecorder&) = delete;
    EngineRecorder& operator=(const EngineRecorder&) = delete;
    ~EngineRecorder();

private:
    PageRecorder m_recorder;
    boost::signals2::scoped_connection m_started;
    boost::signals2::scoped_connection m_finished;
    boost::signals2::scoped_connection m_complete;
    boost::signals2::scoped_connection m_messageBoxes;
};

} // namespace ostrel
