/*
 * Checks exception messages and types, the mapping of thresholds to log4cpp priorities, the level
 * check of the log functions, and two timers. Log categories and the timer's clock flag are shared
 * across the process, so the tests that change the root priority or that flag save the old value
 * and put it back. The timer tests really sleep and compare against loose bounds, since a sleep
 * may run longer than asked.
 */
#include "base/GenericException.h"
#include "base/Logging.h"
#include "base/MsTimer.h"

#include <gtest/gtest.h>

#include <log4cpp/Appender.hh>
#include <log4cpp/OstreamAppender.hh>
#include <log4cpp/PatternLayout.hh>

#include <chrono>
#include <sstream>
#include <thread>

using namespace ostrel;

TEST(GenericException, CarriesFormattedMessageAndSubclassesStayDistinct)
{
    try {
        throw GenericException(
            L"Unable to get temporary file for diff operation in path %s", std::wstring(L"/tmp/a b"));
    } catch (const GenericException& e) {
        EXPECT_EQ(e.getMessage(), L"Unable to get temporary file for diff operation in path /tmp/a b");
        EXPECT_STREQ(e.what(), "Unable to get temporary file for diff operation in path /tmp/a b");
    }
    // Caught by base reference, so the object keeps its real type and the cast can find it. The
    // path travels separately and the message stays empty.
    try {
        throw MissingTemplateException(L"/tools/gone.oxt");
    } catch (const GenericException& e) {
        EXPECT_TRUE(e.getMessage().empty());
        const auto* missing = dynamic_cast<const MissingTemplateException*>(&e);
        ASSERT_NE(missing, nullptr);
        EXPECT_EQ(missing->getPath(), L"/tools/gone.oxt");
    }
    const PopulationFailure failure(L"Field %s not found in %s", L"user", L"login");
    EXPECT_EQ(failure.getMessage(), L"Field user not found in login");
    EXPECT_TRUE(InvalidToolypeException().getMessage().empty());
    EXPECT_TRUE(ResultListenerUnavailableException().getMessage().empty());
}

TEST(Logging, ThresholdsMapToPriorities)
{
    EXPECT_EQ(thresholdPriority(0), log4cpp::Priority::DEBUG);
    EXPECT_EQ(thresholdPriority(1), log4cpp::Priority::INFO);
    EXPECT_EQ(thresholdPriority(2), log4cpp::Priority::ERROR);
    // Values outside 0 to 2, tried here on both sides, fall to FATAL, which lets the least
    // through.
    EXPECT_EQ(thresholdPriority(7), log4cpp::Priority::FATAL);
    EXPECT_EQ(thresholdPriority(-1), log4cpp::Priority::FATAL);
}

// The log functions' level check answers as the category itself does, after every priority given
// through setLogPriority: to the root, to a parent its child inherits from, and taken back.
TEST(Logging, LevelChecksAnswerAsTheCategoriesDo)
{
    using log4cpp::Priority;
    log4cpp::Category& root = log4cpp::Category::getRoot();
    // The dot makes the child inherit from levelChecks; levelChecksOther merely shares the letters
    // and hangs off the root.
    log4cpp::Category& parent = logCategory(std::string("levelChecks"));
    log4cpp::Category& child = logCategory(std::string("levelChecks.child"));
    log4cpp::Category& other = logCategory(std::string("levelChecksOther"));
    const Priority::Value rootBefore = root.getPriority();
    struct Case {
        const char* name;
        log4cpp::Category* category;
        Priority::Value priority;
    };
    // Order matters, as each step builds on the priorities left by the ones before: with the root
    // at INFO and the parent still at DEBUG, the child passes DEBUG while levelChecksOther
    // doesn't.
    const Case cases[] = {
        { "root fatal only", &root, Priority::FATAL },
        { "a parent at debug", &parent, Priority::DEBUG },
        { "root at info under it", &root, Priority::INFO },
        { "the parent inherits again", &parent, Priority::NOTSET },
        { "root at error", &root, Priority::ERROR },
        { "root at debug", &root, Priority::DEBUG },
        { "root fatal again", &root, Priority::FATAL },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setLogPriority(*c.category, c.priority);
        for (log4cpp::Category* category : { &root, &parent, &child, &other })
            for (const Priority::Value priority :
                { Priority::FATAL, Priority::ERROR, Priority::WARN, Priority::INFO, Priority::DEBUG })
                EXPECT_EQ(logEnabled(*category, priority), category->isPriorityEnabled(priority))
                    << category->getName() << " " << priority;
    }
    setLogPriority(root, rootBefore);
}

TEST(MsTimer, NeverNegativeAndMeasuresSleeps)
{
    for (bool tick : { false, true }) {
        SCOPED_TRACE(tick);
        const bool saved = MsTimer::m_bUseTickCount;
        MsTimer::m_bUseTickCount = tick;
        MsTimer timer;
        EXPECT_GE(timer.elapsedMs(), 0);
        EXPECT_LE(timer.elapsedMs(), 200);
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
        const long elapsed = timer.elapsedMs();
        EXPECT_GE(elapsed, 55);
        EXPECT_LT(elapsed, 1000);
        // Read after elapsed, so it should not lie before start plus elapsed; the 1 leaves a
        // millisecond of tolerance.
        EXPECT_GE(timer.absoluteMs(), timer.startTimeMs() + elapsed - 1);
        const MsTimer copy = timer;
        EXPECT_EQ(copy.startTimeMs(), timer.startTimeMs());
        MsTimer::m_bUseTickCount = saved;
    }
}

TEST(PerfTimer, LogsElapsedMillisecondsInItsCategory)
{
    std::ostringstream out;
    auto& category = logCategory(std::string("plotItem"));
    // No delete follows, because the appender owns its layout and the category owns the appender,
    // which removeAllAppenders deletes.
    auto* appender = new log4cpp::OstreamAppender("perf", &out);
    auto* layout = new log4cpp::PatternLayout();
    layout->setConversionPattern("%p %c %m%n");
    appender->setLayout(layout);
    category.addAppender(appender);
    category.setAdditivity(false);
    setLogPriority(category, log4cpp::Priority::INFO);
    {
        // The line is expected once the timer goes out of scope, hence the inner block.
        PerfTimer timer(L"plotItem");
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    // The category outlives this test, so the appender has to go before the stream it writes to
    // does.
    category.removeAllAppenders();
    const std::string line = out.str();
    // Searching backwards from position 0 makes this a prefix test. The number after it runs up to
    // the newline, where stol stops.
    ASSERT_EQ(line.rfind("INFO plotItem ", 0), 0u) << line;
    const long ms = std::stol(line.substr(std::string("INFO plotItem ").size()));
    EXPECT_GE(ms, 195);
    EXPECT_LT(ms, 1500);
}
