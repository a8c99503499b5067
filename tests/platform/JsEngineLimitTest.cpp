// A hosted JavaScript engine's run ends at its limit: a deadline that passes or a stop requested
// from another thread interrupts a script that loops for ever, and the engine then runs the next
// text normally.
#include "platform/scripthost/JsEngine.h"

#include <gtest/gtest.h>

#include <chrono>
#include <stop_token>
#include <thread>

namespace ostrel::scripthost {
namespace {

using namespace std::chrono_literals;

class JsEngineLimit : public testing::Test {
protected:
    static void SetUpTestSuite() { s_application = ScriptApplication::start(); }
    static void TearDownTestSuite() { s_application.reset(); }
    static inline std::unique_ptr<ScriptApplication> s_application;
};

TEST_F(JsEngineLimit, ALoopEndsAtItsLimitAndTheEngineRunsOn)
{
    struct Case {
        const char* name;
        bool deadline;
        ScriptError::Stopped expected;
    };
    for (const Case& c : { Case { "deadline", true, ScriptError::Stopped::Deadline },
             Case { "stop request", false, ScriptError::Stopped::Request } }) {
        SCOPED_TRACE(c.name);
        JsEngine engine;
        std::stop_source stop;
        RunLimit limit;
        limit.stop = stop.get_token();
        std::jthread stopper;
        if (c.deadline)
            limit.deadline = std::chrono::steady_clock::now() + 300ms;
        else
            stopper = std::jthread([&stop] {
                std::this_thread::sleep_for(300ms);
                stop.request_stop();
            });
        const auto started = std::chrono::steady_clock::now();
        const std::optional<ScriptError> error = engine.run(L"var n = 0;\nfor (;;) { n++; }", limit);
        EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
        ASSERT_TRUE(error.has_value());
        EXPECT_EQ(error->stopped, c.expected);
        EXPECT_NE(error->message.find(L"Script stopped after"), std::wstring::npos);
        // The next run, limited or not, is not interrupted.
        EXPECT_FALSE(engine.run(L"var done = n > 0 ? 'yes' : 'no';").has_value());
        EXPECT_EQ(engine.getVariable(L"done"), std::optional<std::wstring>(L"yes"));
        RunLimit generous;
        generous.deadline = std::chrono::steady_clock::now() + 60s;
        EXPECT_FALSE(engine.run(L"var later = 1 + 1;", generous).has_value());
        EXPECT_EQ(engine.getVariable(L"later"), std::optional<std::wstring>(L"2"));
    }
}

// A limit that is not reached changes nothing: errors of the script stay its own, with their line.
TEST_F(JsEngineLimit, AScriptWithinItsLimitRunsAsWithout)
{
    JsEngine engine;
    std::stop_source stop;
    RunLimit limit { std::chrono::steady_clock::now() + 60s, stop.get_token() };
    EXPECT_FALSE(engine.run(L"var x = 6 * 7;", limit).has_value());
    EXPECT_EQ(engine.getVariable(L"x"), std::optional<std::wstring>(L"42"));
    const std::optional<ScriptError> error = engine.run(L"\nthrow new Error('own');", limit);
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->stopped, ScriptError::Stopped::No);
    EXPECT_EQ(error->line, 2);
}

} // namespace
} // namespace ostrel::scripthost
