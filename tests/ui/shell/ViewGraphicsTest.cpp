/*
 * Tests the choice between software and hardware drawing, then how that choice is written to the
 * environment. The decision gets its variables and the presence of a device through two functions,
 * so its table of cases never touches the real process. Applying it does change the process
 * environment, so that test holds guards that put the old values back.
 */
#include "ui/shell/ViewGraphics.h"
#include "ui/shell/ViewSandbox.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <string>

using namespace ostrel;

namespace {

// The map is captured by value, so the returned pointers stay valid as long as the function object
// does. An absent name gives null and an empty value gives "", which lets the cases tell the two
// apart.
startup::GraphicsEnvironment environmentOf(const std::map<std::string, std::string>& variables, bool renderNode)
{
    return { [variables](const char* name) -> const char* {
                const auto found = variables.find(name);
                return found == variables.end() ? nullptr : found->second.c_str();
            },
        [renderNode] { return renderNode; } };
}

// Sets a variable of the process for one test and puts back what was there.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const char* value)
        : m_name(name)
    {
        // The old value is copied because a later setenv may invalidate the pointer from getenv.
        // An empty optional means the variable was unset, so the destructor unsets it again
        // instead of leaving it empty.
        if (const char* before = std::getenv(name))
            m_before = before;
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    ~ScopedVariable()
    {
        if (m_before)
            ::setenv(m_name, m_before->c_str(), 1);
        else
            ::unsetenv(m_name);
    }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    // Only the pointer is kept, so the name must outlive the guard.
    const char* m_name;
    std::optional<std::string> m_before;
};

} // namespace

TEST(ViewGraphics, SoftwareOnlyWhereOpenGlWouldBeDrawnByTheProcessorAndNothingWasChosen)
{
    struct Case {
        std::map<std::string, std::string> variables;
        bool renderNode;
        bool software;
        std::wstring said;
    };
    const Case cases[] = {
        { {}, true, false, L"graphics device" },
        { {}, false, true, L"no graphics device" },
        { { { "LIBGL_ALWAYS_SOFTWARE", "1" } }, true, true, L"LIBGL_ALWAYS_SOFTWARE" },
        { { { "LIBGL_ALWAYS_SOFTWARE", "0" } }, true, false, L"graphics device" },
        { { { "LIBGL_ALWAYS_SOFTWARE", "" } }, true, false, L"graphics device" },
        // What the user or the session chose is kept, device or none.
        { { { "QT_XCB_GL_INTEGRATION", "glx" } }, false, false, L"QT_XCB_GL_INTEGRATION" },
        { { { "QT_QUICK_BACKEND", "rhi" }, { "LIBGL_ALWAYS_SOFTWARE", "1" } }, false, false, L"QT_QUICK_BACKEND" },
        { { { "QT_QUICK_BACKEND", "" } }, false, true, L"no graphics device" },
    };
    for (const Case& c : cases) {
        const startup::ViewGraphics decision = startup::decideViewGraphics(environmentOf(c.variables, c.renderNode));
        SCOPED_TRACE(std::string(decision.description.begin(), decision.description.end()));
        EXPECT_EQ(decision.software, c.software);
        // A substring match: "graphics device" is also found in "no graphics device", so the
        // software flag above is what separates those rows.
        EXPECT_NE(decision.description.find(c.said), std::wstring::npos);
    }
}

TEST(ViewGraphics, SoftwarePathKeepsTheChromiumFlagsGivenAndAddsNoGpuOnce)
{
    // Starts unset, so the "none" read in the loop must come from applyViewGraphics; the guard
    // also undoes that write at the end.
    ScopedVariable integration(startup::XCB_GL_INTEGRATION_VARIABLE, nullptr);
    ScopedVariable backend(startup::QUICK_BACKEND_VARIABLE, "rhi");
    const std::pair<const char*, std::string> cases[] = {
        { nullptr, "--disable-gpu" },
        { "--no-sandbox", "--no-sandbox --disable-gpu" },
        { "--disable-gpu --no-sandbox", "--disable-gpu --no-sandbox" },
    };
    for (const auto& [given, expected] : cases) {
        SCOPED_TRACE(given ? given : "(none)");
        // Made anew in each pass, so flags added for one case are gone before the next begins.
        ScopedVariable flags(startup::CHROMIUM_FLAGS_VARIABLE, given);
        startup::applyViewGraphics({ true, L"" });
        // Stops here on null, since building a std::string from a null pointer is undefined.
        ASSERT_NE(std::getenv(startup::CHROMIUM_FLAGS_VARIABLE), nullptr);
        EXPECT_EQ(std::string(std::getenv(startup::CHROMIUM_FLAGS_VARIABLE)), expected);
        EXPECT_EQ(std::string(std::getenv(startup::XCB_GL_INTEGRATION_VARIABLE)), "none");
        // A backend already chosen stays.
        EXPECT_EQ(std::string(std::getenv(startup::QUICK_BACKEND_VARIABLE)), "rhi");
    }
    // With software false, the flags must come through without "--disable-gpu".
    ScopedVariable flags(startup::CHROMIUM_FLAGS_VARIABLE, "--no-sandbox");
    startup::applyViewGraphics({ false, L"" });
    EXPECT_EQ(std::string(std::getenv(startup::CHROMIUM_FLAGS_VARIABLE)), "--no-sandbox");
}
