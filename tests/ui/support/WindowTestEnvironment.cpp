// The environment of a main window test program's Qt WebEngine (each compiles this file in): the
// DevTools endpoint chosen before the first WebEngine object, no sandbox (WebEngine runs as root
// here only without it) and no GPU, and the application ended before main returns.
#include "tests/support/WebEngineSetup.h"
#include "tests/ui/support/WindowTestSupport.h"

#include <gtest/gtest.h>

// The sanitizer options Qt WebEngine needs, once in this program.
#include "tests/support/WebEngineSanitizerOptions.h"

namespace ostrel::test {
namespace {

class WindowTestEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        prepareWebEngine();
        static_cast<void>(application());
    }
    void TearDown() override { applicationHolder().reset(); }
};

// gtest owns its environments.
[[maybe_unused]] ::testing::Environment* const s_environment
    = ::testing::AddGlobalTestEnvironment(new WindowTestEnvironment);

} // namespace
} // namespace ostrel::test
