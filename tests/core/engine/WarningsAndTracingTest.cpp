/*
 * Plays small scripts in a harness and checks what playback leaves on the items: warnings,
 * execution records and response counts. A warning passes the error filters of the item and its
 * ancestors, then lands as an error entry in the item's responses container and in its statistics.
 * Execution records are made only while tracing is on, and each links to the record of the
 * enclosing step. The harness holds the document and engine that a test's items share, so each
 * test builds its own.
 */
#include "core/engine/ResponseError.h"
#include "core/engine/ResponsesItem.h"
#include "base/GenericException.h"
#include "core/engine/Step.h"
#include "core/model/StringTable.h"
#include "tests/support/PlayHarness.h"
#include "tests/support/TestPlayable.h"

#include <gtest/gtest.h>

using namespace ostrel;
using namespace ostrel::test;

namespace {

// Collects the descriptions in the order they were recorded and skips children of other types. It
// also works on an item without warnings, where the result is empty.
std::vector<std::wstring> warningTexts(Playable& item)
{
    std::vector<std::wstring> texts;
    for (const auto& child : item.getResponses()->getSubItems())
        if (auto* error = dynamic_cast<ResponseError*>(child.get()))
            texts.push_back(error->getDescription());
    return texts;
}

} // namespace

TEST(PlaybackWarnings, FirstWarningCreatesTheContainerAtTheHeadAndLaterOnesAppend)
{
    PlayHarness h;
    auto& item = h.add<TestPlayable>(h.script());
    // With a child already present, the checks can tell a container placed at the head from one
    // appended at the end. The count of 2 below also shows that the second warning reused the
    // first one's container.
    h.add<TestPlayable>(item); // an existing child
    h.start();
    // The warning's play context records the current position, so the position must be set before
    // the first warning.
    h.engine.setPlayPosition(item);
    item.warning(L"first %d", 1);
    item.warning(L"second %s", L"two");
    ASSERT_EQ(item.getChildCount(), 2u);
    auto* responses = dynamic_cast<ResponsesItem*>(item.getSubItems().front().get());
    ASSERT_NE(responses, nullptr);
    EXPECT_EQ(responses->getType(), ResponsesItem::TYPE_WARNINGS);
    EXPECT_EQ(warningTexts(item), (std::vector<std::wstring> { L"first 1", L"second two" }));
    EXPECT_EQ(responses->getNonRecordedStats().getWarnings(), 2);
    // The warnings count in the container's own statistics and also reach the summary of the item
    // above it.
    EXPECT_EQ(item.getSummary().getWarnings(), 2);
    auto* error = dynamic_cast<ResponseError*>(responses->getSubItems().front().get());
    ASSERT_NE(error->getPlayContext(), nullptr);
    EXPECT_EQ(error->getPlayContext()->getPlayPosition(), item.getId()) << "where play stood";
    EXPECT_EQ(h.document.viewUpdates.back().first, 0);
}

TEST(PlaybackWarnings, ErrorFiltersOfTheItemAndItsAncestors)
{
    // One filter setup for a step and the item inside it. A filter text takes effect only when the
    // ignore flag beside it is set.
    struct Case {
        std::string name;
        bool parentIgnores;
        std::wstring parentFilter;
        bool itemIgnores;
        std::wstring itemFilter;
        std::vector<std::wstring> expected; // warnings recorded for "timeout 404"
    };
    // A filter needs to match only part of the text: "40\d" finds the 404 in "timeout 404". In the
    // sixth case the parent's "404" would match, but its flag is off, and the item's own "nomatch"
    // does not match, so the warning is kept. An invalid expression adds an error entry and does
    // not swallow the warning.
    const std::vector<Case> cases {
        { "no filters", false, L"", false, L"", { L"timeout 404" } },
        { "parent matches", true, L"40\\d", false, L"", {} },
        { "case-sensitive", true, L"TIMEOUT", false, L"", { L"timeout 404" } },
        { "item filter off", false, L"", false, L"404", { L"timeout 404" } },
        { "empty filter ignores all", false, L"", true, L"", {} },
        { "parent filter off is passed over", false, L"404", true, L"nomatch", { L"timeout 404" } },
        { "invalid filter", false, L"", true, L"([", { L"Error while evaluating error filter: ", L"timeout 404" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlayHarness h;
        auto& parent = h.add<Step>(h.script(), L"p");
        parent.setIgnoreErrors(c.parentIgnores);
        parent.setErrorFilter(c.parentFilter);
        auto& item = h.add<TestPlayable>(parent);
        item.setIgnoreErrors(c.itemIgnores);
        item.setErrorFilter(c.itemFilter);
        item.warning(L"timeout %d", 404);
        const auto texts = warningTexts(item);
        ASSERT_EQ(texts.size(), c.expected.size());
        // Only the start is compared, since the entry about an invalid filter goes on with further
        // text after the expected part.
        for (std::size_t i = 0; i < texts.size(); ++i)
            EXPECT_EQ(texts[i].substr(0, c.expected[i].size()), c.expected[i]);
    }
}

TEST(PlaybackWarnings, ResourceWarningsAreNeverFiltered)
{
    // The string table is shared by the whole program, so the test puts in its own entry and
    // empties the table again at the end.
    StringTable::setProgramStrings({ { 61001, L"Resource warning %d" } });
    PlayHarness h;
    auto& item = h.add<TestPlayable>(h.script());
    item.setIgnoreErrors(true); // empty filter: ignores every format-text warning
    item.warning(L"filtered");
    // The unsigned id selects the overload that takes its format from the string table. The 5
    // fills "%d", and the filter that dropped the line above does not apply.
    item.warning(61001u, 5);
    EXPECT_EQ(warningTexts(item), (std::vector<std::wstring> { L"Resource warning 5" }));
    StringTable::setProgramStrings({});
}

TEST(ExecutionTracing, RecordsOnlyWhileTracingIsOnAndLinkedToTheStep)
{
    PlayHarness h;
    auto& step = h.add<Step>(h.script(), L"s");
    auto& inside = h.add<TestPlayable>(step);
    // This item sits directly under the script, next to the step, and so shows the case of a
    // record without an enclosing step.
    auto& outside = h.add<TestPlayable>(h.script());
    h.start();

    // With tracing off, the calls that make or fetch records return null, so callers have to
    // expect a null record.
    h.setTracing(false);
    EXPECT_EQ(inside.createExecutionRecord(), nullptr);
    EXPECT_EQ(inside.getCurrentContext(), nullptr);
    EXPECT_EQ(inside.createCascadeRecord(9), nullptr);

    h.setTracing(true);
    h.playToEnd();
    // These checks end the test on a wrong count, because the lines below take the first record of
    // each list.
    ASSERT_EQ(step.getExecutions().size(), 1u);
    ASSERT_EQ(inside.getExecutions().size(), 1u);
    ASSERT_EQ(outside.getExecutions().size(), 1u);
    const auto& stepRecord = *step.getExecutions().front();
    EXPECT_NE(stepRecord.getId(), 0) << "numbered by the step";
    EXPECT_EQ(inside.getExecutions().front()->getParentId(), stepRecord.getId());
    // No step encloses this item, so its record has parent id 0. That is also why a step's own
    // record must have a nonzero id.
    EXPECT_EQ(outside.getExecutions().front()->getParentId(), 0);
    EXPECT_EQ(inside.getExecutions().front()->getStatus(), ExecutionContext::UP);
    EXPECT_EQ(stepRecord.getStatus(), ExecutionContext::UP) << "settled when play left the step";

    // Cascades: a copy of the newest record's variables under the item id, owned by that record.
    inside.getExecutions().front()->getVariables()[L"user"] = L"ann";
    ExecutionContext* cascade = inside.createCascadeRecord(42);
    ASSERT_NE(cascade, nullptr);
    EXPECT_EQ(cascade->getItemId(), 42);
    EXPECT_EQ(cascade->getVariables().at(L"user"), L"ann");
    EXPECT_EQ(inside.getExecutions().front()->getCascades().at(42).get(), cascade);

    // Records made while tracing was on stay when it goes off; clearExecutions drops them.
    h.setTracing(false);
    // The kept record is still in the list, but it no longer counts as the current one while
    // tracing is off.
    EXPECT_EQ(inside.getCurrentContext(), nullptr);
    EXPECT_EQ(inside.getExecutions().size(), 1u);
    inside.clearExecutions();
    EXPECT_TRUE(inside.getExecutions().empty());
}

TEST(ExecutionTracing, FinalStatusFollowsTheBrowseAndKeepsATimeOut)
{
    PlayHarness h;
    auto& item = h.add<TestPlayable>(h.script());
    // The item now waits for the page, so its final status depends on the navigation result
    // delivered by the signal below. The error flag in that result turns it to DOWN.
    item.setWaitForPageToLoad(true);
    h.setTracing(true);
    h.start();
    h.engine.setPlayPosition(item);
    static_cast<void>(item.play());
    auto fake = std::make_shared<FakeBrowseContext>();
    fake->errorFlag = true;
    h.document.navigationCompleteSignal(FakeBrowseContext::make(fake));
    EXPECT_EQ(item.getExecutions().back()->getStatus(), ExecutionContext::DOWN);

    item.setWaitForPageToLoad(false);
    // The action reports that it is not done, so the item is still unfinished at the tick and the
    // enabled timeout ends it.
    item.action = [](TestPlayable&) { return false; };
    item.setTimeoutEnabled(true);
    static_cast<void>(item.play());
    item.tick();
    EXPECT_EQ(item.getExecutions().back()->getStatus(), ExecutionContext::TIMED_OUT);
    // Finalizing normally settles an open status. A record that has already timed out must keep
    // that result.
    item.finalizeExecutionStatus();
    EXPECT_EQ(item.getExecutions().back()->getStatus(), ExecutionContext::TIMED_OUT);
    EXPECT_EQ(item.getExecutions().size(), 2u) << "one record per play";
}

TEST(ExecutionContextRecord, StatusTextsAndSubstitution)
{
    ExecutionContext record;
    const std::vector<std::pair<std::wstring, ExecutionContext::Status>> statuses { { L"NEW", ExecutionContext::NEW },
        { L"IN_PROGRESS", ExecutionContext::IN_PROGRESS }, { L"UP", ExecutionContext::UP },
        { L"DOWN", ExecutionContext::DOWN }, { L"TIMED_OUT", ExecutionContext::TIMED_OUT } };
    // Each text is set and then read back, so both directions of the mapping are checked for the
    // same status.
    for (const auto& [text, status] : statuses) {
        record.setStatusAsString(text);
        EXPECT_EQ(record.getStatus(), status);
        EXPECT_EQ(record.getStatusAsString(), text);
    }
    // Status texts are case-sensitive: "UP" is accepted and "up" is refused.
    EXPECT_THROW(record.setStatusAsString(L"up"), GenericException);
    try {
        record.setStatusAsString(L"DONE");
    } catch (const GenericException& e) {
        EXPECT_EQ(e.getMessage(), L"Invalid value passed as status: DONE");
    }

    // The value of a is itself a reference to b. Replacing a first gives "${b}-${b}-${b}-${c}",
    // and the pass for b then turns this into "2-2-2-${c}". In the opposite order the references
    // brought in by a would remain. The unknown c is left as it stands.
    record.getVariables()[L"a"] = L"${b}";
    record.getVariables()[L"b"] = L"2";
    EXPECT_EQ(record.substitute(L"${a}-${b}-${a}-${c}"), L"2-2-2-${c}") << "key order: a first, then b";
}

TEST(ResponsesContainer, RecordingPolicyKeepsOrCountsResponses)
{
    PlayHarness h;
    h.document.setResponseRecordingPolicy(std::make_shared<DefaultResponseRecordingPolicy>());
    auto& item = h.add<TestPlayable>(h.script());
    ResponsesItem& responses = *item.getResponses();
    // Stands in for a Response: any item with a summary.
    const auto response = [&h] {
        auto made = std::make_unique<ResponsesItem>(&h.document, ResponsesItem::TYPE_RESPONSES);
        // One failed play is entered in the statistics, and the notification after it brings the
        // summary up to date.
        made->getNonRecordedStats().played(120, false);
        made->notifyModified(made->getId());
        return made;
    };
    EXPECT_NE(responses.addResponse(&item, response()), nullptr);
    EXPECT_EQ(responses.getChildCount(), 1u);

    item.setRecordResponses(false);
    // Ownership passes to the call in both cases. A null result means the response was not kept
    // and only its numbers were added to the non-recorded statistics.
    EXPECT_EQ(responses.addResponse(&item, response()), nullptr);
    EXPECT_EQ(responses.getChildCount(), 1u) << "not kept";
    EXPECT_EQ(responses.getNonRecordedStats().getFailed(), 1) << "but counted";
    EXPECT_EQ(responses.getSummary().getPlayed(), 2) << "the kept one and the counted one";
    // This resets only the counted part, not the responses kept as children.
    responses.clearNonRecordedStats();
    EXPECT_EQ(responses.getNonRecordedStats().getPlayed(), 0);
}
