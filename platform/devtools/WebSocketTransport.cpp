/*
 * Carries DevTools messages over a WebSocket by running asynchronous Beast operations on a private
 * io_context. That context runs only inside the runUntil() calls of the constructor, send() and
 * receive(), so no handler runs between calls and no lock is needed. After the handshake one read
 * is kept pending and starts its successor; whole messages collect in the inbox, even while send()
 * is waiting, and receive() takes them out in order. Read and write errors set the closed flag,
 * which callers see once the inbox is empty.
 */
#include "platform/devtools/WebSocketTransport.h"

#include "platform/devtools/AsioWait.h"
#include "platform/devtools/DevToolsError.h"
#include "platform/devtools/LoopbackUrl.h"
#include "platform/devtools/MessageFramer.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include <deque>

namespace ostrel::devtools {

namespace beast = boost::beast;
namespace websocket = beast::websocket;
namespace net = boost::asio;

namespace {
const wchar_t* const BAD_URL_TEXT = L"Not a DevTools WebSocket URL on this machine: %s";
const wchar_t* const CONNECT_FAILED_TEXT = L"Cannot connect to the DevTools endpoint %s: %s";
const wchar_t* const CONNECT_TIMEOUT_TEXT = L"The DevTools endpoint %s did not answer in time";
constexpr std::chrono::seconds WRITE_TIMEOUT { 30 };
} // namespace

struct WebSocketTransport::Impl {
    std::string url;
    // Declared before the stream that uses it, so the stream is destroyed first.
    net::io_context io;
    websocket::stream<beast::tcp_stream> ws { io };
    beast::flat_buffer buffer;
    std::deque<std::string> inbox;
    bool closed = false;
    std::string closeReason;

    void startRead()
    {
        // Each completed read holds exactly one whole message, so the buffer can be emptied before
        // the next read. Asio never runs a handler from within the call that starts it, so
        // restarting here does not recurse. After an error no new read is started.
        ws.async_read(buffer, [this](beast::error_code error, std::size_t) {
            if (error) {
                closed = true;
                closeReason = "connection to " + url + " ended: " + error.message();
                return;
            }
            inbox.push_back(beast::buffers_to_string(buffer.data()));
            buffer.consume(buffer.size());
            startRead();
        });
    }

    // Runs one asynchronous step of the connection set-up; throws when it fails or is too slow.
    template <typename Start> void step(Deadline until, Start start)
    {
        bool done = false;
        beast::error_code result;
        start([&](beast::error_code error, auto&&...) {
            result = error;
            done = true;
        });
        if (!runUntil(io, until, [&] { return done; })) {
            // Closing the socket cancels the pending operation. Its handler writes to locals of
            // this frame, so the loop runs for up to another second to let it finish before the
            // throw.
            beast::get_lowest_layer(ws).close();
            runUntil(io, deadlineAfter(std::chrono::seconds(1)), [&] { return done; });
            throw DevToolsError(DevToolsError::Kind::Timeout, CONNECT_TIMEOUT_TEXT, url);
        }
        if (result)
            throw DevToolsError(DevToolsError::Kind::Closed, CONNECT_FAILED_TEXT, url, result.message());
    }
};

WebSocketTransport::WebSocketTransport(const std::string& url, Deadline until)
    : m_impl(std::make_unique<Impl>())
{
    m_impl->url = url;
    const std::optional<LoopbackUrl> address = parseLoopbackUrl(url, "ws");
    if (!address)
        throw DevToolsError(DevToolsError::Kind::Closed, BAD_URL_TEXT, url);
    // make_address() accepts only numeric addresses, so no name lookup takes place.
    const net::ip::tcp::endpoint endpoint(net::ip::make_address(address->host), address->port);
    Impl& impl = *m_impl;
    // Both steps share one deadline: if connecting takes 3 of 10 seconds, the handshake has 7
    // left.
    impl.step(until, [&](auto handler) { beast::get_lowest_layer(impl.ws).async_connect(endpoint, handler); });
    impl.ws.set_option(websocket::stream_base::timeout::suggested(beast::role_type::client));
    // A longer incoming message fails the read and thereby closes the transport.
    impl.ws.read_message_max(MessageFramer::MAX_MESSAGE_SIZE);
    // An IPv6 address needs brackets in the Host header to set it apart from the port: "::1" with
    // port 9222 becomes "[::1]:9222".
    const std::string host = (address->host == "::1" ? "[::1]" : address->host) + ":" + std::to_string(address->port);
    impl.step(until, [&](auto handler) { impl.ws.async_handshake(host, address->target, handler); });
    impl.ws.text(true);
    // Started only after the handshake, since the stream cannot carry messages before it.
    impl.startRead();
}

WebSocketTransport::~WebSocketTransport()
{
    beast::error_code ignored;
    // Drops the connection without a WebSocket closing handshake, so destruction never waits for
    // the peer. The handler of the pending read is not run, as nothing runs the io_context any
    // more.
    beast::get_lowest_layer(m_impl->ws).socket().close(ignored);
}

void WebSocketTransport::send(std::string_view message)
{
    Impl& impl = *m_impl;
    if (impl.closed)
        return;
    bool done = false;
    impl.ws.async_write(net::buffer(message.data(), message.size()), [&](beast::error_code error, std::size_t) {
        // The pending read can fail while this write is under way; the reason it stored is then
        // kept.
        if (error && !impl.closed) {
            impl.closed = true;
            impl.closeReason = "write to " + impl.url + " failed: " + error.message();
        }
        done = true;
    });
    // The handler refers to this frame, so the write must end before we return: a peer that
    // stops reading for WRITE_TIMEOUT loses its connection.
    if (!runUntil(impl.io, deadlineAfter(WRITE_TIMEOUT), [&] { return done; })) {
        // Closing the socket makes the stuck write complete with an error, and its handler then
        // marks the transport closed.
        beast::error_code ignored;
        beast::get_lowest_layer(impl.ws).socket().close(ignored);
        while (!done)
            runUntil(impl.io, deadlineAfter(WRITE_TIMEOUT), [&] { return done; });
    }
}

std::optional<std::string> WebSocketTransport::receive(Deadline until)
{
    Impl& impl = *m_impl;
    runUntil(impl.io, until, [&] { return !impl.inbox.empty() || impl.closed; });
    // Messages that arrived before a close are still handed out; only an empty inbox gives no
    // result.
    if (impl.inbox.empty())
        return std::nullopt;
    std::string message = std::move(impl.inbox.front());
    impl.inbox.pop_front();
    return message;
}

// With two messages queued when the peer disconnects, this stays false until receive() has
// returned both.
bool WebSocketTransport::isClosed() const { return m_impl->closed && m_impl->inbox.empty(); }

std::string WebSocketTransport::closeReason() const { return m_impl->closed ? m_impl->closeReason : std::string(); }

} // namespace ostrel::devtools
