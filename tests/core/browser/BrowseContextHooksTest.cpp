/*
 * Checks that BrowseContextHooks reads and writes a browse's error flag, duration, state and quiet
 * time just as BrowseContext itself does. The hooks are shared by the whole process: a PlayHarness
 * swaps them for ones that serve fake browses and must put the real ones back when it ends.
 */
#include "core/engine/BrowseContextHooks.h"
#include "core/browser/BrowseContext.h"
#include "tests/support/PlayHarness.h"

#include <gtest/gtest.h>

using namespace ostrel;
using namespace ostrel::test;

TEST(BrowseContextHooks, ReadAndWriteARealBrowse)
{
    BrowseContext context(nullptr, nullptr);
    EXPECT_FALSE(BrowseContextHooks::errorFlag(context));
    EXPECT_EQ(BrowseContextHooks::duration(context), -1) << "unset";
    EXPECT_EQ(BrowseContextHooks::state(context), BrowseContext::NEW);

    context.setErrorFlag(true);
    BrowseContextHooks::storeDuration(context, 321);
    EXPECT_TRUE(BrowseContextHooks::errorFlag(context));
    EXPECT_EQ(context.getDurationMs(), 321);
    EXPECT_EQ(BrowseContextHooks::duration(context), 321);

    for (const auto state : { BrowseContext::WAIT_RESPONSE, BrowseContext::WAIT_COMPLETE,
             BrowseContext::WAIT_QUIESCENCE, BrowseContext::COMPLETE }) {
        SCOPED_TRACE(state);
        context.setState(state);
        EXPECT_EQ(BrowseContextHooks::state(context), static_cast<int>(state));
        // A completed browse has a frozen quiet time, so two reads can be compared for equality.
        // While the browse is still waiting for quiet the value keeps growing, and a lower bound
        // is all that can be checked.
        if (state == BrowseContext::COMPLETE) {
            EXPECT_EQ(BrowseContextHooks::quiescenceTime(context), context.quiescenceTimeMs());
        } else if (state == BrowseContext::WAIT_QUIESCENCE) {
            EXPECT_GE(BrowseContextHooks::quiescenceTime(context), 0);
        } else {
            EXPECT_EQ(BrowseContextHooks::quiescenceTime(context), -1);
        }
    }
    // The hooks carry their own copies of these state values, which must stay equal to the enum's.
    EXPECT_EQ(BrowseContextHooks::STATE_WAIT_QUIESCENCE, static_cast<int>(BrowseContext::WAIT_QUIESCENCE));
    EXPECT_EQ(BrowseContextHooks::STATE_COMPLETE, static_cast<int>(BrowseContext::COMPLETE));
}

TEST(BrowseContextHooks, AHarnessWithFakeBrowsesPutsTheRealHooksBack)
{
    {
        PlayHarness h;
        auto fake = std::make_shared<FakeBrowseContext>();
        fake->duration = 55;
        EXPECT_EQ(BrowseContextHooks::duration(*FakeBrowseContext::make(fake)), 55);
    }
    // The harness is gone by now, so a real browse must be readable again.
    BrowseContext context(nullptr, nullptr);
    context.setDurationMs(777);
    EXPECT_EQ(BrowseContextHooks::duration(context), 777);
}
