#include "ui/browser/ViewRecorder.h"

#include "ui/browser/CBrowserView.h"
#include "core/browser/BrowseContext.h"
#include "core/engine/ScriptEngine.h"
#include "core/model/ScriptDocument.h"

namespace ostrel {

ViewRecorder::ViewRecorder(ScriptDocument& document, CBrowserView& view)
    : m_document(document)
    , m_recorder(document,
          PageRecorder::Page { &view, [&view] { return view.getBrowseContext(); },
              [&view] { return view.isAttached() ? view.getTopFrame().value_or(FrameId {}) : FrameId {}; },
              [&view] { return view.getChosenFiles(); } },
          PageRecorder::XhrEntries::SharedWithPageHook)
{
    m_started = view.requestStartedSignal.connect(
        [this](const FrameId& frame, const std::string& type, const RequestInfo::Ptr& record) {
            if (isRecording())
                m_recorder.onRequestStarted(frame, type, record);
        });
    m_finished = view.requestFinishedSignal.connect(
        [this](const FrameId&, const std::string& type, const RequestInfo::Ptr& record) {
            if (isRecording())
                m_recorder.onRequestFinished(type, record);
        });
    m_complete = view.browseCompleteSignal.connect([this](std::shared_ptr<BrowseContext> context) {
        if (isRecording())
            m_recorder.onBrowseComplete(context);
    });
    // The view sends reports only while recording.
    m_reports = view.pageReportSignal.connect([this](const FrameId& frame, const PageEventReport& report) {
        switch (report.kind) {
        case PageEventReport::Kind::Forms:
            m_recorder.onFormsReported(frame, report.formsJson);
            break;
        case PageEventReport::Kind::MouseDown:
            m_recorder.onTesterEvent();
            break;
        case PageEventReport::Kind::JavascriptLink:
            m_recorder.onJavascriptLink(report.url);
            break;
        case PageEventReport::Kind::Upload:
            m_recorder.onUploadSubmitted(report.entriesJson);
            break;
        case PageEventReport::Kind::MouseOver:
            break;
        }
    });
    m_passive = view.passiveNavigationSignal.connect([this](std::shared_ptr<BrowseContext> context) {
        if (isRecording())
            m_recorder.onPassiveNavigation(context);
    });
}

ViewRecorder::~ViewRecorder() = default;

bool ViewRecorder::isRecording() const
{
    const ScriptEngine* engine = m_document.getScriptEngine();
    return engine && engine->isRecording();
}

} // namespace ostrel
