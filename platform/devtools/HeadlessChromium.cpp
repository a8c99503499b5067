/*
 * Starts a headless browser on a pipe, opens or attaches to its pages, and finds pages of an
 * endpoint that listens on a port. Launching and attaching work through a Connection and wait on
 * its calls. Listing pages needs no connection: it makes one HTTP request to the loopback address
 * and turns the JSON answer into page entries.
 */
#include "platform/devtools/HeadlessChromium.h"

#include "platform/devtools/AsioWait.h"
#include "platform/devtools/PipeTransport.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

namespace ostrel::devtools {

namespace beast = boost::beast;
namespace http = beast::http;
namespace net = boost::asio;
using nlohmann::json;

namespace {

// The target name of the browser for messages; the browser target has no other id on the pipe.
const char* const BROWSER_TARGET = "browser";
const wchar_t* const LIST_FAILED_TEXT = L"Cannot read the page list of the DevTools endpoint on port %d: %s";
const wchar_t* const LIST_TIMEOUT_TEXT = L"The DevTools endpoint on port %d did not list its pages in time";
// A page list holds a few entries of a few hundred bytes.
constexpr std::uint64_t MAX_LIST_SIZE = 4 * 1024 * 1024;

std::string textField(const json& object, const char* name)
{
    const auto field = object.find(name);
    return field != object.end() && field->is_string() ? field->get<std::string>() : std::string();
}

} // namespace

// The process moves into the transport and the transport into the connection, so the caller holds
// a single object. When the first call throws, that object is destroyed on the way out.
std::unique_ptr<Connection> HeadlessChromium::launch(const LaunchOptions& options)
{
    auto process = std::make_unique<ChromiumProcess>(options, ChromiumProcess::Channel::Pipe);
    auto connection = std::make_unique<Connection>(std::make_unique<PipeTransport>(std::move(process)), BROWSER_TARGET);
    // The first answer proves the browser is up; a browser that dies fails it with its stderr.
    (void)connection->root().call("Browser.getVersion", json::object(), deadlineAfter(options.startTimeout));
    return connection;
}

// Creating, attaching and enabling share the one deadline, so time spent on the first step is
// missing for the later ones.
std::shared_ptr<Session> HeadlessChromium::openPage(Connection& connection, Deadline until, const Pump& pump)
{
    const json created = connection.root().call("Target.createTarget", { { "url", "about:blank" } }, until, pump);
    return attachToPage(connection, textField(created, "targetId"), until, pump);
}

// The two enable calls matter to Connection: Chromium reports dialogs only with the Page domain
// on, and crashes through the Inspector domain. Without them a dialog could block the page
// unanswered.
std::shared_ptr<Session> HeadlessChromium::attachToPage(
    Connection& connection, const std::string& targetId, Deadline until, const Pump& pump)
{
    std::shared_ptr<Session> session = connection.attach(targetId, until, pump);
    (void)session->call("Page.enable", json::object(), until, pump);
    (void)session->call("Inspector.enable", json::object(), until, pump);
    return session;
}

std::vector<PageTarget> HeadlessChromium::listPages(std::uint16_t port, Deadline until)
{
    // Declared before the stream that runs on it, and therefore destroyed after it.
    net::io_context io;
    beast::tcp_stream stream(io);
    beast::flat_buffer buffer;
    http::request<http::empty_body> request(http::verb::get, "/json", 11);
    request.set(http::field::host, "127.0.0.1:" + std::to_string(port));
    http::response_parser<http::string_body> parser;
    // A longer body makes the read fail, which ends as a Closed error.
    parser.body_limit(MAX_LIST_SIZE);
    beast::error_code failure;
    bool done = false;
    // Each path through the handlers below ends here exactly once; done then stops the wait, and
    // failure is empty on success.
    const auto finish = [&](beast::error_code error) {
        failure = error;
        done = true;
    };
    // Connect, write and read each start from the previous step's handler. They capture locals by
    // reference, which works because they run only while runUntil drives the context in this
    // function.
    stream.async_connect(
        net::ip::tcp::endpoint(net::ip::make_address("127.0.0.1"), port), [&](beast::error_code error) {
            if (error)
                return finish(error);
            http::async_write(stream, request, [&](beast::error_code writeError, std::size_t) {
                if (writeError)
                    return finish(writeError);
                http::async_read(
                    stream, buffer, parser, [&](beast::error_code readError, std::size_t) { finish(readError); });
            });
        });
    if (!runUntil(io, until, [&] { return done; }))
        throw DevToolsError(DevToolsError::Kind::Timeout, LIST_TIMEOUT_TEXT, port);
    if (failure)
        throw DevToolsError(DevToolsError::Kind::Closed, LIST_FAILED_TEXT, port, failure.message());
    // Invalid JSON gives a discarded value, which is not an array, so the check below covers it
    // together with an HTTP error status.
    const json list = json::parse(parser.get().body(), nullptr, false);
    if (parser.get().result() != http::status::ok || !list.is_array())
        throw DevToolsError(DevToolsError::Kind::Closed, LIST_FAILED_TEXT, port, "not a target list");
    std::vector<PageTarget> pages;
    for (const json& entry : list) {
        // Other kinds of target in the list are skipped, so the result may be empty without being
        // an error.
        if (!entry.is_object() || textField(entry, "type") != "page")
            continue;
        pages.push_back({ textField(entry, "id"), textField(entry, "type"), textField(entry, "title"),
            textField(entry, "url"), textField(entry, "webSocketDebuggerUrl") });
    }
    return pages;
}

std::optional<PageTarget> HeadlessChromium::findPage(
    std::uint16_t port, const std::function<bool(const PageTarget&)>& match, Deadline until)
{
    // The first match in the endpoint's order wins. It can be moved out because the list is a
    // temporary of this loop; failures of listPages pass through to the caller.
    for (PageTarget& page : listPages(port, until))
        if (match(page))
            return std::move(page);
    return std::nullopt;
}

} // namespace ostrel::devtools
