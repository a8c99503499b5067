#include "app/browserhost/EngineRecorder.h"

#include "app/browserhost/MessageBoxRecording.h"
#include "core/browser/BrowseContext.h"
#include "core/browser/ChromiumBrowserEngine.h"
#include "core/engine/PlayDocument.h"

namespace ostrel {

EngineRecorder::EngineRecorder(PlayDocument& document, ChromiumBrowserEngine& engine)
    : m_recorder(document,
        PageRecorder::Page { &engine, [&engine] { return engine.getBrowseContext(); },
            [&engine] { return engine.getTopFrameId(); }, {}, {} },
        PageRecorder::XhrEntries::Recorder)
{
    m_started = engine.requestStartedSignal.connect(
        [this](const FrameId& frame, const std::string& type, const RequestInfo::Ptr& record) {
            m_recorder.onRequestStarted(frame, type, record);
        });
    m_finished = engine.requestFinishedSignal.connect(
        [this](const FrameId&, const std::string& type, const RequestInfo::Ptr& record) {
            m_recorder.onRequestFinished(type, record);
        });
    m_complete = engine.browseCompleteSignal.connect(
        [this](std::shared_ptr<BrowseContext> context) { m_recorder.onBrowseComplete(context); });
    m_messageBoxes = engine.messageBoxSignal.connect([&document, &engine](const PageMessageBox& box) {
        recordMessageBox(document, engine.getBrowseContext().get(), box);
    });
}

EngineRecorder::~EngineRecorder() = default;

} // namespace ostrel
