#include "ui/browser/DevToolsEndpoint.h"

#include "base/Logging.h"
#include "base/Text.h"
#include "platform/devtools/DevToolsError.h"
#include "platform/devtools/WebSocketTransport.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <future>

namespace ostrel {

namespace {

log4cpp::Category& log = logCategory("DevToolsEndpoint");

const char* const ENDPOINT_VARIABLE = "QTWEBENGINE_REMOTE_DEBUGGING";

std::uint16_t s_port = 0;
bool s_opened = false;

// A port the kernel considers free on loopback now. Another program may take it before WebEngine
// binds it; WebEngine then has no endpoint and attaching fails with a clear error.
std::uint16_t freeLoopbackPort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return 0;
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    std::uint16_t port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0
        && ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    ::close(fd);
    return port;
}

// Runs `work` on a helper thread while the GUI thread keeps processing its events.
template <typename Work> auto whilePumping(Work work)
{
    auto result = std::async(std::launch::async, std::move(work));
    while (result.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready)
        DevToolsEndpoint::pumpQtEvents();
    return result.get();
}

} // namespace

std::uint16_t DevToolsEndpoint::open()
{
    if (s_opened)
        return s_port;
    s_opened = true;
    if (const char* given = std::getenv(ENDPOINT_VARIABLE); given && *given) {
        logWarn(log, L"The DevTools endpoint was set to %s outside the program; the browser views will not attach",
            fromUtf8(given));
        return s_port;
    }
    s_port = freeLoopbackPort();
    if (s_port == 0) {
        logError(log, L"No free loopback port for the DevTools endpoint");
        return s_port;
    }
    ::setenv(ENDPOINT_VARIABLE, ("127.0.0.1:" + std::to_string(s_port)).c_str(), 1);
    logInfo(log, L"DevTools endpoint on 127.0.0.1:%d", static_cast<int>(s_port));
    return s_port;
}

std::uint16_t DevToolsEndpoint::port() { return s_port; }

void DevToolsEndpoint::pumpQtEvents() { QCoreApplication::processEvents(QEventLoop::AllEvents, 5); }

std::unique_ptr<devtools::Connection> DevToolsEndpoint::connect(
    const std::function<bool(const devtools::PageTarget&)>& match, devtools::Deadline until)
{
    if (s_port == 0)
        throw devtools::DevToolsError(
            devtools::DevToolsError::Kind::Closed, L"The DevTools endpoint of the browser views is not open");
    std::optional<devtools::PageTarget> page;
    while (!page) {
        page = whilePumping([&] {
            try {
                return devtools::HeadlessChromium::findPage(
                    s_port, match, std::min(until, devtools::deadlineAfter(std::chrono::seconds(2))));
            } catch (const devtools::DevToolsError&) {
                if (devtools::Clock::now() >= until)
                    throw;
                return std::optional<devtools::PageTarget>(); // the endpoint is not up yet
            }
        });
        if (!page && devtools::Clock::now() >= until)
            throw devtools::DevToolsError(devtools::DevToolsError::Kind::Timeout,
                L"The page of a browser view was never listed on 127.0.0.1:%d", static_cast<int>(s_port));
        if (!page)
            pumpQtEvents();
    }
    auto transport = whilePumping(
        [&] { return std::make_unique<devtools::WebSocketTransport>(page->webSocketDebuggerUrl, until); });
    return std::make_unique<devtools::Connection>(std::move(transport), page->id);
}

} // namespace ostrel
