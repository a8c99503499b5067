// The environment of this test program's Qt WebEngine: the DevTools endpoint chosen before the
// first WebEngine object, no sandbox (WebEngine runs as root here only without it) and no GPU,
// and the application ended before main returns.
#include "ui/browser/DevToolsEndpoint.h"

#include "tests/ui/shell/ShellTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>

// The sanitizer options Qt WebEngine needs, once in this program.
#include "tests/support/WebEngineSanitizerOptions.h"

namespace ostrel::test {
namespace {

class ShellTestEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        ASSERT_NE(DevToolsEndpoint::open(), 0) << "no DevTools endpoint for the views";
        ::setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 1);
        ::setenv("QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox --disable-gpu", 0);
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
        static_cast<void>(application());
    }
    void TearDown() override { applicationHolder().reset(); }
};

// gtest owns its environments.
[[maybe_unused]] ::testing::Environment* const s_environment
    = ::testing::AddGlobalTestEnvironment(new ShellTestEnvironment);

} // namespace
} // namespace ostrel::test
