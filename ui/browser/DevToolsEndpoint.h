#pragma once
// How the embedded views reach their pages' DevTools agents: inside this process only, through
// each page's inspector frontend (FrontendTransport). Qt WebEngine is never let open its DevTools
// listener: anyone who reached one would control the browser, script its pages with the user's
// rights and read what they can read. (Qt WebEngine's Chromium does not serve the pipe transport
// the off-screen engine uses: it never reads the descriptors.)
//
// Threads: the GUI thread only. A view's messages arrive with Qt's events, so the calls that wait
// for them keep those events flowing until their deadline.

#include "platform/devtools/Connection.h"

#include <memory>

class QWebEnginePage;

namespace ostrel {

class DevToolsEndpoint {
public:
    // Takes out of Qt WebEngine's environment whatever would make it listen for DevTools clients
    // (its endpoint variable, a port or pipe among the Chromium flags). Must run before the first
    // WebEngine object exists; later calls do nothing.
    static void open();

    // A DevTools connection to `page`, whose root is the page. Waits, Qt's events flowing, until
    // the page's frontend carries messages. Throws devtools::DevToolsError.
    [[nodiscard]] static std::unique_ptr<devtools::Connection> connect(QWebEnginePage& page, devtools::Deadline until);

    // Keeps Qt's events flowing for a moment: the pump of every wait on a view's page.
    static void pumpQtEvents();
};

} // namespace ostrel
