/*
 * Checks a real BrowseContext through the PlayedBrowse interface that the engine reads: unset
 * defaults, values written on one side showing on the other, and the quiescence time by state.
 * Further tests cover the cast back from the interface to the browser layer's own type, and a fake
 * and a real browse read through the same call.
 */
#include "core/engine/PlayedBrowse.h"
#include "core/browser/BrowseContext.h"
#include "tests/support/PlayHarness.h"

#include <gtest/gtest.h>

using namespace ostrel;
using namespace ostrel::test;

TEST(PlayedBrowse, ReadAndWriteARealBrowse)
{
    BrowseContext context(nullptr, nullptr);
    PlayedBrowse& played = context;
    EXPECT_FALSE(played.getErrorFlag());
    EXPECT_EQ(played.getDurationMs(), -1) << "unset";
    EXPECT_EQ(played.quiescenceTimeMs(), -1) << "NEW";

    context.setErrorFlag(true);
    played.setDurationMs(321);
    EXPECT_TRUE(played.getErrorFlag());
    EXPECT_EQ(context.getDurationMs(), 321);
    EXPECT_EQ(played.getDurationMs(), 321);

    // -1 stands for no quiescence time: the two earlier waiting states give it, while
    // WAIT_QUIESCENCE gives zero or more.
    for (const auto state : { BrowseContext::WAIT_RESPONSE, BrowseContext::WAIT_COMPLETE,
             BrowseContext::WAIT_QUIESCENCE, BrowseContext::COMPLETE }) {
        SCOPED_TRACE(state);
        context.setState(state);
        if (state == BrowseContext::COMPLETE) {
            // In this state two reads in a row must agree, which a time still running could break.
            EXPECT_EQ(played.quiescenceTimeMs(), context.quiescenceTimeMs());
        } else if (state == BrowseContext::WAIT_QUIESCENCE) {
            EXPECT_GE(played.quiescenceTimeMs(), 0);
        } else {
            EXPECT_EQ(played.quiescenceTimeMs(), -1);
        }
    }
    // The engine tests' stand-in gives the quiescence time in the same states as a real browse.
    EXPECT_EQ(FakeBrowseContext::WAIT_QUIESCENCE, static_cast<int>(BrowseContext::WAIT_QUIESCENCE));
    EXPECT_EQ(FakeBrowseContext::COMPLETE, static_cast<int>(BrowseContext::COMPLETE));
}

TEST(PlayedBrowse, TheBrowserLayerGetsItsOwnBrowseBackAndNothingElse)
{
    auto real = std::make_shared<BrowseContext>(nullptr, nullptr);
    const std::shared_ptr<PlayedBrowse> handed = real;
    // Equal shared pointers hold the same address, so this proves the object itself comes back,
    // not a copy.
    EXPECT_EQ(BrowseContext::from(handed), real);
    EXPECT_EQ(BrowseContext::from(nullptr), nullptr);
    EXPECT_EQ(BrowseContext::from(FakeBrowseContext::make()), nullptr) << "a browse of another kind";
}

TEST(PlayedBrowse, FakeAndRealBrowsesAreReadSideBySide)
{
    {
        PlayHarness h;
        auto fake = std::make_shared<FakeBrowseContext>();
        fake->duration = 55;
        EXPECT_EQ(FakeBrowseContext::make(fake)->getDurationMs(), 55);
    }
    BrowseContext context(nullptr, nullptr);
    context.setDurationMs(777);
    EXPECT_EQ(static_cast<PlayedBrowse&>(context).getDurationMs(), 777);
}
