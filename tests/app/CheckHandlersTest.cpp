// The nodes of assertions, checks, timers, failure records and thread items: every one of them
// gets a node through the factory, with the label, image and commands of its own handler.
#include "app/items/checks/Assertion.h"
#include "app/items/checks/AssertionFailure.h"
#include "app/items/checks/AssertionHandler.h"
#include "app/items/checks/ContentCheckItem.h"
#include "app/items/checks/ContentCheckItemHandler.h"
#include "app/items/checks/Timer.h"
#include "app/items/checks/VariableCheck.h"
#include "app/loadtest/ThreadItem.h"
#include "app/loadtest/ThreadItemHandler.h"
#include "app/tree/HandlerFactory.h"
#include "app/tree/ItemHandler.h"
#include "core/browser/ResponseCheckItem.h"
#include "core/engine/SummaryCheckItem.h"
#include "core/engine/Step.h"
#include "tests/app/TreeTestDocument.h"

#include <gtest/gtest.h>

#include <functional>

using namespace ostrel;
using namespace ostrel::test;

namespace {

// Gives each test its own document whose script holds one step, "S". The order of the members
// matters: they are initialised as declared, and the step is added to the document, so the
// document must come first.
class CheckHandlersTest : public ::testing::Test {
protected:
    class Document : public TreeTestDocument {
    public:
        // Just remembers the step it is given, which lets a test see which item a command made the
        // current one.
        void setCurrentStep(Step* step) override { currentStep = step; }
        Step* currentStep = nullptr;
    };

    // Asks the factory directly, so a handler can be tested without building the tree. The caller
    // owns the result, and each call asks for a new one.
    std::unique_ptr<ItemHandler> handlerOf(ScriptItem& item) { return document.factory->createHandler(item); }

    Document document;
    Step& step = document.add<Step>(*document.script, L"S");
};

TEST_F(CheckHandlersTest, EveryCheckingItemGetsANodeWithItsLabelAndImage)
{
    // The whole tree is compared as text further down: one node per line, two blanks of indent per
    // level, the image index in brackets. The order in which items are added here is therefore the
    // order of the expected lines.
    auto& assertion = document.add<Assertion>(step);
    assertion.setCascadeBehaviour(Assertion::CHECK_ONCE);
    auto& content = document.add<ContentCheckItem>(assertion);
    content.setPattern(L"Welcome");
    content.setType(ContentCheckItem::TYPE_CONTAINS);
    auto& variable = document.add<VariableCheck>(assertion);
    variable.setVariableName(L"flavour");
    variable.setRegex(L"^plain$");
    auto& timer = document.add<Timer>(step);
    timer.setWaitType(Timer::WAIT_FIXED);
    timer.setWaitMs(L"${pause}");
    auto& response = document.add<ResponseCheckItem>(timer);
    // A lower bound of zero and an unchecked size both drop out of the label, leaving "Check Time
    // < 5 s".
    response.setMinSeconds(0);
    response.setMaxSeconds(5);
    response.setCheckSize(false);
    // An assertion with a single check borrows that check's label, so "Check 42" is expected on
    // two lines. The images differ: 55 for the cascading assertion, 70 for the check itself.
    auto& passed = document.add<Assertion>(step);
    passed.setCascadeBehaviour(Assertion::CASCADE);
    auto& summary = document.add<SummaryCheckItem>(passed);
    summary.setLocatorType(SummaryCheckItem::LOCATE_BY_ID);
    summary.setSummaryId(42);
    document.add<AssertionFailure>(step, L"Text missing");
    auto& thread = document.add<ThreadItem>(*document.script);
    thread.setMaxThreads(3);
    document.add<Step>(thread, L"Inner");

    document.build();

    // The condition text is taken from the item, so this test does not depend on its wording.
    const std::wstring conditions = summary.getConditionDescription();
    EXPECT_EQ(document.tree.dump(),
        L"S[0]\n"
        L"  Perform 2 Checks[21]\n"
        L"    Check for text \"Welcome\"[65]\n"
        L"    Check $flavour matches regex(^plain$)[71]\n"
        L"  Wait for ${pause} ms and 1 Checks[35]\n"
        L"    Check Time < 5 s[67]\n"
        L"  Check 42"
            + conditions + L"[55]\n" + L"    Check 42" + conditions + L"[70]\n"
            + L"  Text missing[45]\n"
              L"Start 3 threads[60]\n"
              L"  Inner[0]\n");
    // One mapping for each line of the dump: the step S, the nine items added below it or beside
    // it, and the inner step.
    EXPECT_EQ(document.factory->getMappedCount(), 11u);
}

TEST_F(CheckHandlersTest, LabelsFollowTheItemsSettings)
{
    auto& timer = document.add<Timer>(step);
    auto& response = document.add<ResponseCheckItem>(step);
    auto& summary = document.add<SummaryCheckItem>(step);
    auto& thread = document.add<ThreadItem>(*document.script);
    // The cases share four items and build on each other, so they must run in the order listed.
    // "random timer with checks" sets no wait type or limits of its own and relies on the case
    // before it. In the same way the last thread case turns the gradual start off, whatever
    // numbers are passed along, while the gradual stop set just before stays in the label.
    const std::vector<NodeCase> cases {
        { "fixed timer",
            [&] {
                timer.setWaitType(Timer::WAIT_FIXED);
                timer.setCascade(false);
                timer.setWaitMs(L"100");
            },
            timer, L"Wait for 100 ms", 35 },
        { "random cascading timer",
            [&] {
                timer.setWaitType(Timer::WAIT_RANDOM);
                timer.setLowerMs(L"10");
                timer.setUpperMs(L"${upper}");
                timer.setCascade(true);
            },
            timer, L"Wait between 10 and ${upper} ms", 54 },
        { "random timer with checks",
            [&] {
                // Two checks directly below the timer are counted. The assertion added next is
                // not, and neither is the check inside it, so the label says 2.
                document.add<VariableCheck>(timer);
                document.add<ContentCheckItem>(timer);
                auto& assertion = document.add<Assertion>(timer);
                document.add<ContentCheckItem>(assertion); // not the timer's own check
            },
            timer, L"Wait between 10 and ${upper} ms and for 2 Checks", 54 },
        { "response time range with size",
            [&] {
                // A lower bound above zero gives a range, "2 to 5 s"; a lower bound of zero gives
                // "< 20 KB".
                response.setMinSeconds(2);
                response.setMaxSeconds(5);
                response.setCheckSize(true);
                response.setMinSizeKB(0);
                response.setMaxSizeKB(20);
            },
            response, L"Check Time 2 to 5 s, Size < 20 KB", 67 },
        { "response size range",
            [&] {
                // The lower bounds change places and the upper ones carry over from the case
                // before, so now the time reads "< 5 s" and the size "1 to 20 KB".
                response.setMinSeconds(0);
                response.setMinSizeKB(1);
            },
            response, L"Check Time < 5 s, Size 1 to 20 KB", 67 },
        { "summary of a relative item",
            [&] {
                // The condition text in the expected label is fetched while the list is being
                // built, before this setup runs. It matches as long as no setup changes the
                // summary's conditions.
                summary.setLocatorType(SummaryCheckItem::LOCATE_RELATIVE);
                summary.setSummarySelector(std::wstring(SummaryCheckItem::PARENT_STEP));
            },
            summary, L"Check Parent Step" + summary.getConditionDescription(), 70 },
        { "summary of an unknown locator", [&] { summary.setLocatorType(7); }, summary,
            L"Check " + summary.getConditionDescription(), 70 },
        { "thread item starting at once", [&] { thread.setMaxThreads(5); }, thread, L"Start 5 threads", 60 },
        { "thread item starting gradually", [&] { thread.setStartGradual(true, 2, 10); }, thread,
            L"Start 5 threads, 2 every 10 s", 60 },
        { "thread item starting and stopping gradually", [&] { thread.setStopGradual(true, 1, 3); }, thread,
            L"Start 5 threads, 2 every 10 s, Stop 1 every 3 s", 60 },
        { "thread item stopping gradually", [&] { thread.setStartGradual(false, 2, 10); }, thread,
            L"Start 5 threads, Stop 1 every 3 s", 60 },
    };
    document.expectNodes(cases);
}

TEST_F(CheckHandlersTest, AnAssertionWithOneCheckTakesTheChecksLabelAndItsImageTellsTheOutcome)
{
    auto& assertion = document.add<Assertion>(step);
    assertion.setCascadeBehaviour(Assertion::CHECK_ONCE);
    EXPECT_EQ(handlerOf(assertion)->getLabel(), L"Perform 0 Checks");
    // Unlike a timer, which counts its direct children, an assertion also finds a check that sits
    // below a step.
    auto& inner = document.add<Step>(assertion, L"wrapper");
    auto& content = document.add<ContentCheckItem>(inner); // found below a non-check too
    content.setPattern(L"Bye");
    content.setType(ContentCheckItem::TYPE_NOT_CONTAINS);
    EXPECT_EQ(handlerOf(assertion)->getLabel(), L"Check for no text \"Bye\"");

    EXPECT_EQ(handlerOf(assertion)->getImageIndex(), AssertionHandler::IMAGE_NOT_RUN);
    // Marked as run with no failure recorded, the assertion counts as passed. The image follows
    // the item's state without any rebuilding of the tree.
    assertion.setChecked(true);
    EXPECT_EQ(handlerOf(assertion)->getImageIndex(), AssertionHandler::IMAGE_PASSED);
}

TEST_F(CheckHandlersTest, InvertingFlipsContentChecksOnlyAndAnnouncesEachChange)
{
    auto& assertion = document.add<Assertion>(step);
    auto& contains = document.add<ContentCheckItem>(assertion);
    contains.setType(ContentCheckItem::TYPE_CONTAINS);
    // Placed between the two content checks so that the inversion has to step over it and go on to
    // the next one.
    auto& variable = document.add<VariableCheck>(assertion);
    auto& absent = document.add<ContentCheckItem>(assertion);
    absent.setType(ContentCheckItem::TYPE_NOT_CONTAINS);
    const auto handler = handlerOf(assertion);

    // The two content checks start with opposite types and must trade them. Setting both to one
    // type would fail one of the two lines below.
    EXPECT_TRUE(handler->onCommand(AssertionHandler::COMMAND_INVERT_CHECKS));
    EXPECT_EQ(contains.getType(), ContentCheckItem::TYPE_NOT_CONTAINS);
    EXPECT_EQ(absent.getType(), ContentCheckItem::TYPE_CONTAINS);
    // The changed checks are announced in tree order and the assertion last. The variable check is
    // missing because it was not changed.
    const std::vector<std::pair<long, Persistent*>> expected { { ItemHandler::HINT_ITEM_CHANGED, &contains },
        { ItemHandler::HINT_ITEM_CHANGED, &absent }, { ItemHandler::HINT_ITEM_CHANGED, &assertion } };
    EXPECT_EQ(document.viewUpdates, expected);
    static_cast<void>(variable);

    // The '~' key does the same as the command, so a second inversion restores the first type.
    // Another key leaves it alone.
    handler->onChar(L'~');
    EXPECT_EQ(contains.getType(), ContentCheckItem::TYPE_CONTAINS);
    handler->onChar(L'x');
    EXPECT_EQ(contains.getType(), ContentCheckItem::TYPE_CONTAINS);

    // Drops the updates recorded so far, so that the list compared below belongs to the next
    // command alone.
    document.viewUpdates.clear();
    const auto checkHandler = handlerOf(contains);
    EXPECT_TRUE(checkHandler->onCommand(ContentCheckItemHandler::COMMAND_INVERT));
    EXPECT_EQ(contains.getType(), ContentCheckItem::TYPE_NOT_CONTAINS);
    // Inverting a single check announces that check and its parent assertion, whose label can
    // depend on it. The sibling `absent` must not appear.
    const std::vector<std::pair<long, Persistent*>> announced { { ItemHandler::HINT_ITEM_CHANGED, &contains },
        { ItemHandler::HINT_ITEM_CHANGED, &assertion } };
    EXPECT_EQ(document.viewUpdates, announced);
    // A handler answers false to a command that is not its own, here the one meant for the whole
    // assertion.
    EXPECT_FALSE(checkHandler->onCommand(AssertionHandler::COMMAND_INVERT_CHECKS));
}

TEST_F(CheckHandlersTest, ThreadItemCommandsStopItsWorkersAndMakeItTheRecordingTarget)
{
    auto& thread = document.add<ThreadItem>(*document.script);
    const auto handler = handlerOf(thread);
    ASSERT_FALSE(thread.isStopping());
    // No worker was started, yet the command counts as handled and leaves its request on the item.
    EXPECT_TRUE(handler->onCommand(ThreadItemHandler::COMMAND_STOP_THREADS));
    EXPECT_TRUE(thread.isStopping());
    EXPECT_TRUE(handler->onCommand(ThreadItemHandler::COMMAND_RECORD_HERE));
    EXPECT_EQ(document.currentStep, &thread);
    // back() on an empty vector is undefined, so the test has to stop here if no update was
    // recorded.
    ASSERT_FALSE(document.viewUpdates.empty());
    // Changing the recording target asks for a refresh rather than announcing one changed item.
    // Just the last update is looked at, so earlier ones may be of another kind.
    EXPECT_EQ(document.viewUpdates.back().first, ItemHandler::HINT_REFRESH);
    EXPECT_FALSE(handler->onCommand(AssertionHandler::COMMAND_INVERT_CHECKS));
}

} // namespace
