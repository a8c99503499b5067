#include "app/loadtest/ThreadItemHandler.h"

#include "app/loadtest/ThreadItem.h"
#include "app/tree/HandlerRegistry.h"
#include "app/loadtest/BrowserThread.h"
#include "core/engine/ScriptEngine.h"
#include "core/model/ScriptDocument.h"
#include "base/Text.h"

namespace ostrel {

OSTREL_REGISTER_HANDLER(ThreadItem, ThreadItemHandler)

ThreadItemHandler::ThreadItemHandler(HandlerFactory& factory, ThreadItem& item)
    : ItemHandler(factory, item)
    , m_item(item)
{
    updateLabel();
}

int ThreadItemHandler::getImageIndex()
{
    const ScriptEngine* engine = getDocument()->getScriptEngine();
    const bool recordingHere = engine && engine->isRecording() && getHost().getCurrentStepId() == getItemId();
    return recordingHere ? IMAGE_RECORDING : IMAGE;
}

bool ThreadItemHandler::onCommand(unsigned command)
{
    switch (command) {
    case COMMAND_PLAY:
        playItem();
        return true;
    case COMMAND_STOP_THREADS:
        m_item.setStopping();
        return true;
    case COMMAND_RECORD_HERE:
        getDocument()->setCurrentStep(&m_item);
        getDocument()->updateViews(HINT_REFRESH, nullptr);
        return true;
    default:
        return false;
    }
}

void ThreadItemHandler::updateLabel()
{
    const ThreadController& controller = m_item.getThreadController();
    if (controller.getThreadCount() == 0) {
        const long threads = m_item.getMaxThreads();
        std::wstring label = format(L"Start %d threads", threads);
        if (m_item.getStartGradual())
            label += format(L", %d every %d s", static_cast<long>(m_item.getStartIncrement()),
                static_cast<long>(m_item.getStartIntervalSeconds()));
        if (m_item.getStopGradual())
            label += format(L", Stop %d every %d s", static_cast<long>(m_item.getStopIncrement()),
                static_cast<long>(m_item.getStopIntervalSeconds()));
        m_label = label;
        return;
    }
    const long running = controller.countThreadsInState(BrowserThread::RUNNING)
        + controller.countThreadsInState(BrowserThread::STOPPING);
    const std::pair<long, const wchar_t*> parts[] {
        { running, L"%d Running" },
        { controller.countThreadsInState(BrowserThread::PENDING), L"%d Pending" },
        { controller.countThreadsInState(BrowserThread::STOPPED), L"%d Stopped" },
        { controller.countThreadsInState(BrowserThread::UNKNOWN), L"%d <Unknown State>" },
    };
    std::wstring label;
    for (const auto& [count, text] : parts) {
        if (count <= 0)
            continue;
        if (!label.empty())
            label += L", ";
        label += format(text, count);
    }
    m_label = label;
}

} // namespace ostrel
