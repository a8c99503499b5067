#include "ui/browser/FrontendTransport.h"

#include "base/Logging.h"
#include "platform/devtools/DevToolsError.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineUrlRequestInterceptor>

#include <nlohmann/json.hpp>

#include <algorithm>

namespace ostrel {

namespace {

using nlohmann::json;

log4cpp::Category& frontendTransportLog = logCategory("FrontendTransport");

// Our own id for the one call made before the connection exists: the connection numbers its
// calls from 1.
constexpr int TARGET_INFO_CALL = -1;

// Put in place before the frontend's document runs anything. The embedder hands every protocol
// message to DevToolsAPI.dispatchMessage (one of 32 MB and more to dispatchMessageChunk, in
// pieces, the first with the whole size in bytes): both pass it on to the console, which drops
// messages of some megabytes, in pieces of at most a million characters (never cutting a
// surrogate pair). "P" leads a piece of a message that goes on, "M" its last piece; of a chunked
// message, "S<bytes>:" leads its first piece and "Q" every other. The frontend's own scripts,
// were one to load, could not replace the sink.
const char* const SINK_SCRIPT = R"JS((() => {
  const log = console.debug.bind(console);
  const PIECE = 1 << 20;
  const split = (text) => {
    const pieces = [];
    let at = 0;
    while (text.length - at > PIECE) {
      let end = at + PIECE;
      const last = text.charCodeAt(end - 1);
      if (last >= 0xD800 && last <= 0xDBFF)
        --end;
      pieces.push(text.substring(at, end));
      at = end;
    }
    pieces.push(text.substring(at));
    return pieces;
  };
  const api = {
    dispatchMessage(message) {
      const pieces = split(String(message));
      pieces.forEach((piece, k) => log((k + 1 < pieces.length ? 'P' : 'M') + piece));
    },
    dispatchMessageChunk(chunk, size) {
      const bytes = Number(size) || 0;
      split(String(chunk)).forEach((piece, k) => log((k === 0 && bytes ? 'S' + bytes + ':' : 'Q') + piece));
    },
  };
  Object.defineProperty(window, 'DevToolsAPI', {
    value: new Proxy(api, { get: (target, name) => target[name] || (() => {}) }),
    writable: false, configurable: false });
})();)JS";

} // namespace

// Refuses every request of the frontend but its document: its scripts never run.
class FrontendTransport::RequestBlocker : public QWebEngineUrlRequestInterceptor {
public:
    void interceptRequest(QWebEngineUrlRequestInfo& info) override
    {
        if (info.resourceType() != QWebEngineUrlRequestInfo::ResourceTypeMainFrame)
            info.block(true);
    }
};

// The frontend page, whose console is where the messages come out.
class FrontendTransport::FrontendPage : public QWebEnginePage {
public:
    FrontendPage(QWebEngineProfile* profile, FrontendTransport& owner)
        : QWebEnginePage(profile)
        , m_owner(owner)
    {
    }

protected:
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString& message, int, const QString&) override
    {
        m_owner.onConsoleMessage(message);
    }

private:
    FrontendTransport& m_owner;
};

FrontendTransport::FrontendTransport(QWebEnginePage& inspected, devtools::Deadline until)
    : m_inspected(&inspected)
    , m_blocker(std::make_unique<RequestBlocker>())
    , m_frontend(std::make_unique<FrontendPage>(inspected.profile(), *this))
{
    m_frontend->setUrlRequestInterceptor(m_blocker.get());
    QWebEngineScript sink;
    sink.setName(QStringLiteral("ostrel-devtools-sink"));
    sink.setInjectionPoint(QWebEngineScript::DocumentCreation);
    sink.setWorldId(QWebEngineScript::MainWorld);
    sink.setRunsOnSubFrames(false);
    sink.setSourceCode(QString::fromUtf8(SINK_SCRIPT));
    m_frontend->scripts().insert(sink);
    QObject::connect(m_frontend.get(), &QWebEnginePage::loadFinished, m_frontend.get(), [this](bool) {
        m_loaded = true;
        wake();
    });
    QObject::connect(m_frontend.get(), &QWebEnginePage::renderProcessTerminated, m_frontend.get(),
        [this](QWebEnginePage::RenderProcessTerminationStatus, int code) {
            close("the DevTools frontend's renderer ended with code " + std::to_string(code));
        });
    QObject::connect(&inspected, &QObject::destroyed, m_frontend.get(), [this] { close("the page was closed"); });
    inspected.setDevToolsPage(m_frontend.get());

    while (!m_loaded && !m_closed && devtools::Clock::now() < until)
        waitForMessage(std::min(until, devtools::Clock::now() + std::chrono::milliseconds(20)));
    if (!m_loaded)
        throw devtools::DevToolsError(devtools::DevToolsError::Kind::Timeout,
            L"The DevTools frontend of a browser view did not load in time%s",
            m_closed ? L": " + fromUtf8(m_closeReason) : std::wstring());

    // Which target the page is, asked before anything else is sent.
    send(json { { "id", TARGET_INFO_CALL }, { "method", "Target.getTargetInfo" } }.dump());
    while (m_targetId.empty() && !m_closed && devtools::Clock::now() < until) {
        waitForMessage(until);
        while (!m_messages.empty() && m_targetId.empty()) {
            const json reply = json::parse(m_messages.front(), nullptr, false);
            if (reply.is_object() && reply.value("id", 0) == TARGET_INFO_CALL) {
                m_targetId = reply.contains("result")
                    ? reply["result"]["targetInfo"].value("targetId", std::string("page"))
                    : std::string("page");
            }
            m_messages.pop_front();
        }
    }
    if (m_targetId.empty())
        throw devtools::DevToolsError(devtools::DevToolsError::Kind::Timeout,
            L"The page of a browser view did not answer its DevTools frontend in time%s",
            m_closed ? L": " + fromUtf8(m_closeReason) : std::wstring());
}

FrontendTransport::~FrontendTransport()
{
    if (m_inspected && m_inspected->devToolsPage() == m_frontend.get())
        m_inspected->setDevToolsPage(nullptr);
    m_frontend.reset();
}

void FrontendTransport::send(std::string_view message)
{
    if (m_closed)
        return;
    // One JSON string inside another: the embedder's message, then a JavaScript literal of it.
    const std::string embedderMessage
        = json { { "id", 0 }, { "method", "dispatchProtocolMessage" }, { "params", json::array({ message }) } }.dump(
            -1, ' ', false, json::error_handler_t::replace);
    const std::string literal = json(embedderMessage).dump(-1, ' ', false, json::error_handler_t::replace);
    m_frontend->runJavaScript(
        QString::fromUtf8("DevToolsHost.sendMessageToEmbedder(" + literal + ")"), QWebEngineScript::MainWorld);
}

std::optional<std::string> FrontendTransport::receive(devtools::Deadline until)
{
    if (m_messages.empty() && !m_closed && devtools::Clock::now() < until)
        waitForMessage(until);
    if (m_messages.empty())
        return std::nullopt;
    std::string message = std::move(m_messages.front());
    m_messages.pop_front();
    return message;
}

void FrontendTransport::waitForMessage(devtools::Deadline until)
{
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - devtools::Clock::now()).count();
    if (left <= 0) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        return;
    }
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    timer.start(static_cast<int>(std::min<long long>(left, 60 * 60 * 1000)));
    // A message, a close or the frontend's load ends the wait early.
    QEventLoop* const outer = m_waiting;
    m_waiting = &loop;
    loop.exec();
    m_waiting = outer;
}

void FrontendTransport::wake()
{
    if (m_waiting)
        m_waiting->quit();
}

void FrontendTransport::onConsoleMessage(const QString& text)
{
    if (text.isEmpty())
        return;
    const QChar kind = text.front();
    QStringView rest = QStringView(text).mid(1);
    if (kind == QLatin1Char('S')) { // the first piece of a chunked message
        const qsizetype colon = rest.indexOf(QLatin1Char(':'));
        if (colon < 0)
            return;
        m_partial.clear();
        m_chunkedSize = rest.left(colon).toULongLong();
        rest = rest.mid(colon + 1);
    } else if (kind != QLatin1Char('P') && kind != QLatin1Char('M') && kind != QLatin1Char('Q')) {
        return;
    }
    m_partial += rest.toUtf8().toStdString();
    const bool whole = kind == QLatin1Char('M') || (m_chunkedSize != 0 && m_partial.size() >= m_chunkedSize);
    if (!whole)
        return;
    m_messages.push_back(std::move(m_partial));
    m_partial.clear();
    m_chunkedSize = 0;
    wake();
}

void FrontendTransport::close(std::string reason)
{
    if (m_closed)
        return;
    m_closed = true;
    m_closeReason = std::move(reason);
    logInfo(frontendTransportLog, L"DevTools frontend closed: %s", fromUtf8(m_closeReason));
    wake();
}

} // namespace ostrel
