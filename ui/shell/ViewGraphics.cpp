#include "ui/shell/ViewGraphics.h"

#include "base/Logging.h"
#include "ui/shell/ShellTexts.h"
#include "ui/shell/ViewSandbox.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include <unistd.h>

namespace ostrel::startup {

namespace {

log4cpp::Category& viewGraphicsLog = logCategory("init");

bool isSet(const char* value) { return value != nullptr && *value != '\0'; }

// The GPU nodes a program may draw through, as the GL library looks for them; the proprietary
// NVIDIA driver may offer only its own device without them.
bool openableRenderNode()
{
    if (::access("/dev/nvidiactl", R_OK | W_OK) == 0)
        return true;
    std::error_code error;
    for (std::filesystem::directory_iterator entry("/dev/dri", error), end; !error && entry != end;
         entry.increment(error)) {
        const std::string name = entry->path().filename().string();
        if (name.starts_with("renderD") && ::access(entry->path().c_str(), R_OK | W_OK) == 0)
            return true;
    }
    return false;
}

} // namespace

ViewGraphics decideViewGraphics(const GraphicsEnvironment& environment)
{
    for (const char* chosen : { XCB_GL_INTEGRATION_VARIABLE, QUICK_BACKEND_VARIABLE })
        if (isSet(environment.variable(chosen)))
            return { false, format(texts::GRAPHICS_BY_ENVIRONMENT, fromUtf8(chosen)) };
    const char* softwareGl = environment.variable(GL_ALWAYS_SOFTWARE_VARIABLE);
    if (isSet(softwareGl) && std::string_view(softwareGl) != "0")
        return { true,
            format(texts::GRAPHICS_SOFTWARE,
                format(texts::GRAPHICS_GL_IN_SOFTWARE, fromUtf8(GL_ALWAYS_SOFTWARE_VARIABLE))) };
    if (!environment.hasRenderNode())
        return { true, format(texts::GRAPHICS_SOFTWARE, std::wstring(texts::GRAPHICS_NO_DEVICE)) };
    return { false, std::wstring(texts::GRAPHICS_DEVICE) };
}

ViewGraphics decideViewGraphics()
{
    return decideViewGraphics(
        { [](const char* name) -> const char* { return std::getenv(name); }, [] { return openableRenderNode(); } });
}

void applyViewGraphics(const ViewGraphics& decision)
{
    if (!decision.software)
        return;
    // No GL context at all: the windows are drawn by the raster engine, Qt Quick (the view's
    // surface) by its software renderer, and Chromium's compositor hands it bitmaps.
    ::setenv(XCB_GL_INTEGRATION_VARIABLE, "none", 0);
    ::setenv(QUICK_BACKEND_VARIABLE, "software", 0);
    const char* given = std::getenv(CHROMIUM_FLAGS_VARIABLE);
    std::string flags = given ? given : "";
    if (flags.find(DISABLE_GPU_FLAG) == std::string::npos) {
        if (!flags.empty())
            flags += ' ';
        flags += DISABLE_GPU_FLAG;
        ::setenv(CHROMIUM_FLAGS_VARIABLE, flags.c_str(), 1);
    }
}

void logViewGraphics(const ViewGraphics& decision) { logInfo(viewGraphicsLog, L"%s", decision.description); }

} // namespace ostrel::startup
