#pragma once
// Whether the browser view's Chromium (Qt WebEngine's) runs in its sandbox. Decided by the
// program before Qt WebEngine starts, on the grounds its headless browsers are launched on:
// as root, or without user namespaces, Chromium cannot sandbox itself and would end the program
// with a message of its own instead of showing a window.

#include <string>

namespace ostrel::startup {

// Qt WebEngine's switch for its sandbox, read when it starts.
inline constexpr const char* DISABLE_SANDBOX_VARIABLE = "QTWEBENGINE_DISABLE_SANDBOX";
inline constexpr const char* CHROMIUM_FLAGS_VARIABLE = "QTWEBENGINE_CHROMIUM_FLAGS";

struct ViewSandbox {
    bool sandboxed = true;
    // What the log says of the decision.
    std::wstring description;
};

// Decides and, where the sandbox cannot work, turns it off in Qt WebEngine's environment. An
// environment that already turns it off is kept as it is. Before the application object.
[[nodiscard]] ViewSandbox decideViewSandbox();

// Writes the decision into the program's log: once logging is configured.
void logViewSandbox(const ViewSandbox& decision);

// From here on an end of the process that does not come back through main (a component calling
// exit) is reported on standard error with the decision; markOrderlyExit() before main returns.
void reportUnexpectedExit(const ViewSandbox& decision);
void markOrderlyExit();

} // namespace ostrel::startup
