#include "ui/shell/PlayFollower.h"

#include "app/shell/DocumentFile.h"
#include "app/items/scripthost/ScriptSite.h"
#include "core/browser/BrowserDocument.h"
#include "core/browser/BrowserList.h"
#include "core/engine/PlayDocument.h"
#include "core/engine/ScriptEngine.h"
#include "core/engine/Step.h"
#include "base/Text.h"
#include "ui/browser/CBrowserView.h"
#include "ui/browser/DevToolsEndpoint.h"
#include "ui/shell/CommandTable.h"
#include "ui/shell/PumpedRawBrowser.h"
#include "ui/shell/ShellTexts.h"
#include "ui/toolkit/QtText.h"

#include <QLabel>
#include <QMainWindow>
#include <QStatusBar>

#include <algorithm>

namespace ostrel {

PlayFollower::PlayFollower(QMainWindow& window, PlayDocument& document, DocumentFile& file,
    PumpedRawBrowser& rawBrowser, std::function<void()> commandsChanged)
    : m_window(window)
    , m_document(document)
    , m_file(file)
    , m_rawBrowser(rawBrowser)
    , m_commandsChanged(std::move(commandsChanged))
{
    QObject::connect(&m_tickTimer, &QTimer::timeout, &m_window, [this] { tick(); });
}

PlayFollower::~PlayFollower() = default;

void PlayFollower::createStatusPane()
{
    m_statusPane = new QLabel(toQString(texts::STATUS_IDLE), &m_window);
    m_statusPane->setObjectName(QStringLiteral("StatusPane"));
    m_window.statusBar()->addPermanentWidget(m_statusPane);
}

void PlayFollower::start()
{
    m_engineStateChanged = m_document.getScriptEngine()->stateChangedSignal.connect([this] { followEngineState(); });
    // Closing the script or the window asks before a play's results are dropped.
    m_itemPlayed = m_document.itemPlayedSignal.connect([this](Playable*) { m_file.noteResults(); });
    m_tickTimer.start(IDLE_TICK_MS);
    // A hosted script runs on a thread of its own; the window waits for it with its events flowing,
    // and shows its errors.
    if (ScriptSiteHost* sites = ScriptSiteHost::hostOf(&m_document)) {
        sites->setWaitPump(&DevToolsEndpoint::pumpQtEvents);
        sites->setShowScriptErrors(true);
    }
}

void PlayFollower::stop()
{
    // What the document does while it goes (its engine stops) is for no command of the window.
    m_engineStateChanged.disconnect();
    m_itemPlayed.disconnect();
    m_tickTimer.stop();
    if (ScriptSiteHost* sites = ScriptSiteHost::hostOf(&m_document)) {
        sites->setWaitPump({});
        sites->setShowScriptErrors(false);
    }
}

void PlayFollower::tick()
{
    // A view waiting for its page holds the whole tick, as the page's scripts may be running on
    // our behalf; the raw client's fetch holds only the engine.
    ScriptEngine& engine = *m_document.getScriptEngine();
    const bool viewInCall = isViewInCall() || isScriptInCall();
    if (!viewInCall)
        m_document.tickSignal();
    if (!viewInCall && !m_rawBrowser.isInCall() && !m_stopPending)
        engine.tick();
    m_statusPane->setText(currentStatusText());
}

void PlayFollower::followEngineState()
{
    // A Stop that waited for a call is for the play or recording it was pressed in: once the
    // engine is idle it has nothing left to stop, and must not stop the next play.
    const ScriptEngine& state = *m_document.getScriptEngine();
    if (!state.isPlaying() && !state.isRecording())
        m_stopPending = false;
    // A play that begins takes its next item on the play tick, not after the rest of an idle one;
    // play, record and stop change which commands are open, wherever the change came from.
    const int interval = m_document.getScriptEngine()->isPlaying() ? PLAY_TICK_MS : IDLE_TICK_MS;
    if (m_tickTimer.interval() != interval) {
        m_tickTimer.start(interval);
        // The play's first item starts as soon as the command that began the play has returned,
        // not a play tick later.
        if (interval == PLAY_TICK_MS)
            QTimer::singleShot(0, &m_window, [this] {
                if (m_tickTimer.isActive())
                    tick();
            });
    }
    m_commandsChanged();
}

bool PlayFollower::deferWhileInCall(int id, const std::function<void()>& retry)
{
    if (isBrowserInCall()) {
        // The engine is inside a browser call: change nothing under it. Stop does not wait out
        // a page that is slow to answer: the view gives up its wait, and no item starts before
        // Stop has run.
        if (id == commands::STOP) {
            m_stopPending = true;
            abandonViewCalls();
            QTimer::singleShot(PLAY_TICK_MS, &m_window, [this, retry] {
                if (m_stopPending)
                    retry();
            });
            return true;
        }
        QTimer::singleShot(PLAY_TICK_MS, &m_window, retry);
        return true;
    }
    if (id == commands::STOP)
        m_stopPending = false;
    return false;
}

bool PlayFollower::isBrowserInCall() const { return m_rawBrowser.isInCall() || isViewInCall() || isScriptInCall(); }

bool PlayFollower::isScriptInCall() const
{
    const ScriptSiteHost* sites = ScriptSiteHost::hostOf(&m_document);
    return sites && sites->isInCall();
}

bool PlayFollower::isViewInCall() const
{
    const BrowserList* browsers = m_document.get<BrowserDocument>().getBrowserList();
    return browsers && std::any_of(browsers->begin(), browsers->end(), [](Browser* browser) {
        const auto* view = dynamic_cast<CBrowserView*>(browser);
        return view && view->isInCall();
    });
}

void PlayFollower::abandonViewCalls()
{
    if (ScriptSiteHost* sites = ScriptSiteHost::hostOf(&m_document))
        sites->abandonCalls();
    if (const BrowserList* browsers = m_document.get<BrowserDocument>().getBrowserList())
        for (Browser* browser : *browsers)
            if (auto* view = dynamic_cast<CBrowserView*>(browser))
                view->abandonCall();
}

std::wstring PlayFollower::statusText(bool playing, const std::wstring* stepName, bool recording)
{
    std::wstring text;
    if (playing)
        text = stepName ? format(texts::STATUS_PLAYING_STEP, *stepName) : std::wstring(texts::STATUS_PLAYING);
    else
        text = std::wstring(recording ? texts::STATUS_RECORDING : texts::STATUS_IDLE);
    if (text.size() > static_cast<std::size_t>(MAX_STATUS_LENGTH))
        text = text.substr(0, MAX_STATUS_LENGTH - 3) + L"...";
    return text;
}

QString PlayFollower::currentStatusText() const
{
    ScriptEngine& engine = *m_document.getScriptEngine();
    const std::wstring* stepName = nullptr;
    if (engine.isPlaying()) {
        for (ScriptItem* at = engine.getCurrentPlayingItem(); at && !stepName; at = at->getParent())
            if (const auto* step = dynamic_cast<const Step*>(at))
                stepName = &step->getName();
    }
    return toQString(statusText(engine.isPlaying(), stepName, engine.isRecording()));
}

} // namespace ostrel
