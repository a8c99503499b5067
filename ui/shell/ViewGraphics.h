#pragma once
// How the windows and the browser view draw, decided by the program before the application object
// exists. Where the machine offers no graphics device (no render node, as under Xvfb, in containers
// and on remote sessions) or the GL library is told to rasterise in software, OpenGL would be
// drawn by the CPU anyway: through a JIT-compiled rasteriser whose code and worker threads cost the
// program some 80 MiB before its window is shown. There the windows and Qt Quick draw with their
// software renderers and Chromium composites without a GPU: the same pixels, without that cost.
// Anywhere else, and wherever the environment already chose, nothing is changed.

#include <functional>
#include <string>

namespace ostrel::startup {

// The environment the decision reads (the process's own, see decideViewGraphics()).
struct GraphicsEnvironment {
    // The value of an environment variable, or null when it is not set.
    std::function<const char*(const char*)> variable;
    // A GPU render node the program may open.
    std::function<bool()> hasRenderNode;
};

struct ViewGraphics {
    bool software = false;
    // What the log says of the decision.
    std::wstring description;
};

// Qt's switches for the software path, and Chromium's.
inline constexpr const char* XCB_GL_INTEGRATION_VARIABLE = "QT_XCB_GL_INTEGRATION";
inline constexpr const char* QUICK_BACKEND_VARIABLE = "QT_QUICK_BACKEND";
inline constexpr const char* GL_ALWAYS_SOFTWARE_VARIABLE = "LIBGL_ALWAYS_SOFTWARE";
inline constexpr const char* DISABLE_GPU_FLAG = "--disable-gpu";

[[nodiscard]] ViewGraphics decideViewGraphics(const GraphicsEnvironment& environment);
// The decision for this process: its environment and /dev/dri.
[[nodiscard]] ViewGraphics decideViewGraphics();
// For the software path, sets Qt's and Qt WebEngine's switches in the process's environment
// (keeping the Chromium flags given). Before the application object.
void applyViewGraphics(const ViewGraphics& decision);
// Writes the decision into the program's log: once logging is configured.
void logViewGraphics(const ViewGraphics& decision);

} // namespace ostrel::startup
