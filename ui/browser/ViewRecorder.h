#pragma once
// The browser host's recording part for the embedded view: feeds the view's requests, its
// completion, its page hooks' reports (forms, mouse presses, "javascript:" links) and its clicks
// to a PageRecorder, which turns them into the document's recording signals as it does for the
// off-screen engine. Does nothing while the document's engine is not recording.
//
// GUI thread only. Ends its connections when it goes.

#include "app/browserhost/PageRecorder.h"

#include <boost/signals2/connection.hpp>

namespace ostrel {

class CBrowserView;
class ScriptDocument;

class ViewRecorder {
public:
    // The document must implement RecordingHost; both must outlive the recorder.
    ViewRecorder(ScriptDocument& document, CBrowserView& view);
    ViewRecorder(const ViewRecorder&) = delete;
    ViewRecorder& operator=(const ViewRecorder&) = delete;
    ~ViewRecorder();

private:
    [[nodiscard]] bool isRecording() const;

    ScriptDocument& m_document;
    PageRecorder m_recorder;
    boost::signals2::scoped_connection m_started;
    boost::signals2::scoped_connection m_finished;
    boost::signals2::scoped_connection m_complete;
    boost::signals2::scoped_connection m_reports;
    boost::signals2::scoped_connection m_passive;
};

} // namespace ostrel
