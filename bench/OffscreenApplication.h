#pragma once
// The one application object of a benchmark program, made on first use: offscreen unless the
// environment names a platform, with the program's logging off so that it costs nothing measured.

#include "base/Logging.h"

#include <QApplication>

#include <cstdlib>
#include <string>

namespace ostrel::bench {

inline QApplication& offscreenApplication(const char* programName)
{
    static int argc = 1;
    static std::string name = programName;
    static char* argv[] = { name.data(), nullptr };
    // Kept for the life of the process, as the windows it makes are.
    static QApplication* app = [] {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
        static_cast<void>(configureLogging(false, 0, L""));
        return new QApplication(argc, argv);
    }();
    return *app;
}

} // namespace ostrel::bench
