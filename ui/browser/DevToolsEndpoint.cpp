/*
 * Keeps the browser engine from opening a debugging listener and builds connections to single
 * pages inside the process. open() edits the process environment, which the engine reads when it
 * starts, so it has to run first. connect() then ties a page's transport to a Connection, and
 * pumpQtEvents() serves loops that wait for the page's messages.
 */
#include "ui/browser/DevToolsEndpoint.h"

#include "base/Logging.h"
#include "base/Text.h"
#include "ui/browser/FrontendTransport.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <cstdlib>
#include <sstream>
#include <string>

namespace ostrel {

namespace {

log4cpp::Category& devToolsEndpointLog = logCategory("DevToolsEndpoint");

// Qt WebEngine listens on the address this names.
const char* const ENDPOINT_VARIABLE = "QTWEBENGINE_REMOTE_DEBUGGING";
const char* const CHROMIUM_FLAGS_VARIABLE = "QTWEBENGINE_CHROMIUM_FLAGS";
// Chromium's switches that open a DevTools listener or name where it goes.
const char* const LISTENER_SWITCH_PREFIX = "--remote-debugging-";

bool s_opened = false;

} // namespace

void DevToolsEndpoint::open()
{
    if (s_opened)
        return;
    s_opened = true;
    // The pointer leads into the environment itself, so the value is logged before unsetenv
    // removes it.
    if (const char* given = std::getenv(ENDPOINT_VARIABLE)) {
        logWarn(devToolsEndpointLog,
            L"The DevTools endpoint %s set outside the program is not opened: the views are reached "
            L"inside the program only",
            fromUtf8(given));
        ::unsetenv(ENDPOINT_VARIABLE);
    }
    if (const char* flags = std::getenv(CHROMIUM_FLAGS_VARIABLE)) {
        // Splits a copy at white space: "--remote-debugging-port=9222 --mute-audio" leaves
        // "--mute-audio". Unless a word is dropped, the variable keeps its exact text.
        std::istringstream words { std::string(flags) };
        std::string kept;
        bool dropped = false;
        for (std::string word; words >> word;) {
            if (word.starts_with(LISTENER_SWITCH_PREFIX)) {
                logWarn(devToolsEndpointLog,
                    L"The Chromium flag %s is not passed on: the views are reached inside the program only",
                    fromUtf8(word));
                dropped = true;
                continue;
            }
            kept += (kept.empty() ? "" : " ") + word;
        }
        if (dropped)
            ::setenv(CHROMIUM_FLAGS_VARIABLE, kept.c_str(), 1);
    }
}

// Handles pending events for about 5 ms, or less when none are left, so that a waiting loop can
// check its deadline again.
void DevToolsEndpoint::pumpQtEvents() { QCoreApplication::processEvents(QEventLoop::AllEvents, 5); }

std::unique_ptr<devtools::Connection> DevToolsEndpoint::connect(QWebEnginePage& page, devtools::Deadline until)
{
    auto transport = std::make_unique<FrontendTransport>(page, until);
    // Copied before the move, which leaves transport null. The transport's constructor has already
    // waited for the id or thrown.
    const std::string targetId = transport->targetId();
    return std::make_unique<devtools::Connection>(std::move(transport), targetId);
}

} // namespace ostrel
