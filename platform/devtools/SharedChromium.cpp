#include "platform/devtools/SharedChromium.h"

#include "platform/devtools/BrowserMultiplexer.h"
#include "platform/devtools/PipeTransport.h"

#include "base/Logging.h"

namespace ostrel::devtools {

namespace {

// The target name of the browser for messages, as HeadlessChromium names it.
const char* const SHARED_BROWSER_TARGET = "browser";

} // namespace

SharedChromium::SharedChromium(LaunchOptions options)
    : m_options(std::move(options))
{
}

SharedChromium::~SharedChromium() = default;

std::unique_ptr<Connection> SharedChromium::connect()
{
    const std::lock_guard lock(m_mutex);
    std::shared_ptr<BrowserMultiplexer> browser = m_browser.lock();
    if (browser && !browser->isClosed())
        return std::make_unique<Connection>(browser->openClient(), SHARED_BROWSER_TARGET);
    browser = BrowserMultiplexer::start(
        std::make_unique<PipeTransport>(std::make_unique<ChromiumProcess>(m_options, ChromiumProcess::Channel::Pipe)));
    ++m_launches;
    auto connection = std::make_unique<Connection>(browser->openClient(), SHARED_BROWSER_TARGET);
    // The first answer proves the browser is up; a browser that dies fails it with its stderr.
    (void)connection->root().call(
        "Browser.getVersion", nlohmann::json::object(), deadlineAfter(m_options.startTimeout));
    m_browser = browser;
    return connection;
}

int SharedChromium::getLaunchCount() const
{
    const std::lock_guard lock(m_mutex);
    return m_launches;
}

} // namespace ostrel::devtools
