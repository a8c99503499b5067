#pragma once
// Qt WebEngine in a test or benchmark program, before its application object exists: no DevTools
// listener (the views reach their pages inside the program), no sandbox (WebEngine runs as root
// here only without it) and no GPU. Header only, so that the support library links no Qt; a
// program that includes it links the windows' target.

#include "ui/browser/DevToolsEndpoint.h"

#include <QCoreApplication>

#include <cstdlib>

namespace ostrel::test {

// Call once, before the QApplication.
inline void prepareWebEngine()
{
    DevToolsEndpoint::open();
    ::setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 1);
    // Flags given in the environment win.
    ::setenv("QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox --disable-gpu", 0);
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}

} // namespace ostrel::test
