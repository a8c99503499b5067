#pragma once
// Qt WebEngine in a test or benchmark program, before its application object exists: the views'
// DevTools endpoint chosen before the first WebEngine object, no sandbox (WebEngine runs as root
// here only without it) and no GPU. Header only, so that the support library links no Qt; a
// program that includes it links the windows' target.

#include "ui/browser/DevToolsEndpoint.h"

#include <QCoreApplication>

#include <cstdint>
#include <cstdlib>

namespace ostrel::test {

// Call once, before the QApplication. Returns the endpoint's port (0 when none could be opened;
// the views then refuse to attach).
inline std::uint16_t prepareWebEngine()
{
    const std::uint16_t port = DevToolsEndpoint::open();
    ::setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 1);
    // Flags given in the environment win.
    ::setenv("QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox --disable-gpu", 0);
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    return port;
}

} // namespace ostrel::test
