#pragma once
// The DevTools protocol between the program and one of its own pages, inside the process: Qt
// WebEngine's inspector frontend for the page carries the messages, and no port, pipe or file
// is opened that another process could reach. The frontend is a hidden page of ours whose own
// scripts never load (every request it makes past its document is refused), so it sends nothing
// of its own: what goes to the page's DevTools agent is ours alone, and every message the agent
// sends back comes to us through the frontend's console.
//
// An answer of 32 MB or more never arrives through Qt WebEngine 6.4's frontend (Chromium hands
// it over in chunks that do not reach the page): the call waiting for it times out.
//
// Threads: the GUI thread only. Messages arrive with Qt's events, so receive() keeps them flowing
// until its deadline.

#include "platform/devtools/Transport.h"

#include <QPointer>

#include <deque>
#include <memory>
#include <string>

class QEventLoop;
class QWebEnginePage;

namespace ostrel {

class FrontendTransport : public devtools::Transport {
public:
    // Opens the frontend of `inspected` and waits, Qt's events flowing, until it carries messages
    // and the page's target id is known. Throws devtools::DevToolsError at the deadline.
    FrontendTransport(QWebEnginePage& inspected, devtools::Deadline until);
    ~FrontendTransport() override;

    void send(std::string_view message) override;
    [[nodiscard]] std::optional<std::string> receive(devtools::Deadline until) override;
    [[nodiscard]] bool isClosed() const override { return m_closed; }
    [[nodiscard]] std::string closeReason() const override { return m_closeReason; }

    // The DevTools id of the inspected page.
    [[nodiscard]] const std::string& targetId() const { return m_targetId; }

private:
    class FrontendPage;
    class RequestBlocker;

    void onConsoleMessage(const QString& text);
    void close(std::string reason);
    // Keeps Qt's events flowing until a message is queued, the transport closes or the deadline.
    void waitForMessage(devtools::Deadline until);
    // Ends the wait under way, if any.
    void wake();

    QPointer<QWebEnginePage> m_inspected;
    std::unique_ptr<RequestBlocker> m_blocker; // outlives the page it refuses requests for
    std::unique_ptr<FrontendPage> m_frontend;
    std::deque<std::string> m_messages;
    std::string m_partial; // a long message arrives in pieces
    std::size_t m_chunkedSize = 0; // of the chunked message under way, in bytes
    QEventLoop* m_waiting = nullptr;
    bool m_loaded = false;
    bool m_closed = false;
    std::string m_closeReason;
    std::string m_targetId;
};

} // namespace ostrel
