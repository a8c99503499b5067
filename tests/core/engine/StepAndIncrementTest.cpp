/*
 * Checks how steps repeat their children, by a fixed count or over the values of a data source,
 * and how variables are moved to their next value. The play tests build a tree in a PlayHarness,
 * start it and play it to the end, then read execution counts, records and the values that child
 * actions noted on the way. Variables live in the harness document and are tied by id to a value
 * list, which both the steps and the increments advance. Properties, XML fragments and type
 * lookups are tested on items directly, without playing.
 */
#include "core/engine/Increment.h"
#include "core/engine/ResponseError.h"
#include "core/engine/ResponsesItem.h"
#include "core/engine/Script.h"
#include "core/engine/Step.h"
#include "core/engine/SuiteItem.h"
#include "core/model/ValueListDataSource.h"
#include "core/model/Variable.h"
#include "tests/support/PlayHarness.h"
#include "tests/support/TestPlayable.h"

#include <gtest/gtest.h>

#include <boost/regex.hpp>

using namespace ostrel;
using namespace ostrel::test;

namespace {

// The document's map and the caller share the variable, so a test can read through the returned
// pointer what play has changed.
std::shared_ptr<Variable> addVariable(TestDocument& document, const std::wstring& name, const std::wstring& value)
{
    auto variable = std::make_shared<Variable>(&document, name, value);
    document.variables[name] = variable;
    return variable;
}

// A value list with these values feeding the variable.
ValueListDataSource& feed(TestDocument& document, Variable& variable, const std::vector<std::wstring>& values)
{
    auto source = std::make_shared<ValueListDataSource>(&document);
    for (const auto& value : values)
        source->addValue(value);
    auto& added = static_cast<ValueListDataSource&>(document.addDataSource(source));
    variable.setDataSourceId(static_cast<std::int32_t>(added.getId()));
    // Both ids name the new source, but the variable's value is left alone: it stays as it was
    // until something advances it. Feeding a variable again points it to a fresh list that starts
    // at its first value.
    variable.setLoadedFromId(added.getId());
    return added;
}

} // namespace

TEST(Step, FixedRepetitionsPlayTheChildrenAndNumberTheirRecords)
{
    PlayHarness h;
    auto& step = h.add<Step>(h.script(), L"three");
    step.setRepetitions(3);
    auto& child = h.add<TestPlayable>(step);
    auto& after = h.add<TestPlayable>(h.script());
    h.setTracing(true);
    h.start();
    h.playToEnd();
    EXPECT_EQ(child.executions, 3);
    EXPECT_EQ(after.executions, 1);
    ASSERT_EQ(step.getExecutions().size(), 3u);
    // Iteration indexes count from 0, so three passes are recorded as 0, 1 and 2 while the step's
    // own repetition count ends at 3.
    std::vector<int> indexes;
    std::vector<ExecutionContext::Status> statuses;
    for (const auto& record : step.getExecutions()) {
        indexes.push_back(record->getIterationIndex());
        statuses.push_back(record->getStatus());
    }
    EXPECT_EQ(indexes, (std::vector<int> { 0, 1, 2 }));
    EXPECT_EQ(statuses, std::vector<ExecutionContext::Status>(3, ExecutionContext::UP));
    // Each pass's child record points at that pass's step record.
    ASSERT_EQ(child.getExecutions().size(), 3u);
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_EQ(child.getExecutions()[i]->getParentId(), step.getExecutions()[i]->getId()) << i;
    EXPECT_EQ(step.getProperty(L"repetitionCount"), L"3");
    // The running count can be read by name but is not listed among the properties of the class.
    EXPECT_EQ(Step::getProperties(Step::s_runtimeClass).count(L"repetitionCount"), 0u);
}

TEST(Step, ZeroRepetitionsOrDisabledSkipsTheStep)
{
    for (const bool disabled : { false, true }) {
        SCOPED_TRACE(disabled);
        PlayHarness h;
        auto& step = h.add<Step>(h.script(), L"s");
        // One round has no repetitions with the disabled flag off, the other has two repetitions
        // with it on. Both must read as disabled below, so isDisabled depends on more than the
        // flag.
        step.setRepetitions(disabled ? 2 : 0);
        step.setDisabled(disabled);
        auto& child = h.add<TestPlayable>(step);
        auto& after = h.add<TestPlayable>(h.script());
        h.start();
        h.playToEnd();
        EXPECT_TRUE(step.isDisabled());
        EXPECT_EQ(child.executions, 0);
        EXPECT_EQ(after.executions, 1);
    }
}

TEST(Step, RepetitionsAreClampedAndNeverNegative)
{
    Step step;
    // The setter limits the count instead of refusing it: 40000 becomes 32767. The property path
    // refuses negative numbers and text by returning false.
    step.setRepetitions(40000);
    EXPECT_EQ(step.getRepetitions(), 32767u);
    EXPECT_TRUE(step.setProperty(L"repetitions", L"40000"));
    EXPECT_EQ(step.getRepetitions(), 32767u) << "the property path clamps as well";
    EXPECT_FALSE(step.setProperty(L"repetitions", L"-3"));
    EXPECT_FALSE(step.setProperty(L"repetitions", L"x"));
    EXPECT_TRUE(step.setProperty(L"repetitions", L"4"));
    EXPECT_EQ(step.getProperty(L"repetitions"), L"4");
    // These are the defaults of a new step. Tests that repeat over values must therefore set the
    // repeat type, and those that want no advance must turn it off.
    EXPECT_EQ(step.getName(), L"Step");
    EXPECT_EQ(step.getRepeatType(), Step::REPEAT_FIXED);
    EXPECT_TRUE(step.getIncrementAutomatically());
    EXPECT_TRUE(step.getIncrementAll());
}

TEST(Step, RepeatsOnceForEachValueOfADataSource)
{
    PlayHarness h;
    auto user = addVariable(h.document, L"user", L"");
    auto other = addVariable(h.document, L"other", L"o");
    feed(h.document, *user, { L"ann", L"bob", L"cy" });
    // This second list feeds a variable the step does not repeat over. Its value stays "o"
    // throughout, even with incrementAll on, because it comes from a different source.
    feed(h.document, *other, { L"x", L"y" });
    auto& step = h.add<Step>(h.script(), L"users");
    step.setRepeatType(Step::REPEAT_OVER_VALUES);
    step.setRepeatVariable(L"user");
    std::vector<std::wstring> seen;
    auto& child = h.add<TestPlayable>(step);
    // The action runs while the child executes, so it notes the value in force during that pass
    // and not the one left at the end.
    child.action = [&](TestPlayable&) {
        seen.push_back(user->getValue() + L"/" + other->getValue());
        return true;
    };
    h.setTracing(true);
    for (const bool incrementAll : { true, false }) {
        SCOPED_TRACE(incrementAll);
        seen.clear();
        // Both rounds use the same step, so without this the second would find six records instead
        // of three. The list needs no such help: a new start begins again at "ann".
        step.clearExecutions();
        step.setIncrementAll(incrementAll);
        h.start();
        h.playToEnd();
        // The variable of another source stays; the pass count is the number of values.
        EXPECT_EQ(seen, (std::vector<std::wstring> { L"ann/o", L"bob/o", L"cy/o" }));
        ASSERT_EQ(step.getExecutions().size(), 3u);
        // A step record keeps the variable values of its own pass, so the second still says "bob"
        // after the variable has moved on to "cy".
        EXPECT_EQ(step.getExecutions()[1]->getVariables().at(L"user"), L"bob");
        EXPECT_EQ(step.getExecutions()[2]->getIterationIndex(), 2);
    }
}

// Whatever plays inside a repetition over values, it ends after as many passes as the list holds:
// a child that loads the list anew on every pass (each new list at its start, never overflowed),
// or no advance at all, kept it going for ever.
TEST(Step, ARepetitionOverValuesEndsAfterItsLastValueWhateverPlaysInside)
{
    const std::vector<std::wstring> values { L"ann", L"bob", L"cy" };
    struct Case {
        const char* name;
        bool incrementAutomatically;
        bool reloadEachPass;
        std::vector<std::wstring> seen;
    };
    // The number of passes comes from the three values in the list, not from how far the list has
    // been walked. With a reload on each pass the child sees "ann" three times, and with no
    // advance it sees the initial empty value three times.
    const std::vector<Case> cases {
        { "the list walked as it is", true, false, values },
        { "the list loaded anew inside each pass", true, true, { L"ann", L"ann", L"ann" } },
        { "nothing advancing the variable", false, false, { L"", L"", L"" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlayHarness h;
        auto user = addVariable(h.document, L"user", L"");
        feed(h.document, *user, values);
        auto& step = h.add<Step>(h.script(), L"users");
        step.setRepeatType(Step::REPEAT_OVER_VALUES);
        step.setRepeatVariable(L"user");
        step.setIncrementAutomatically(c.incrementAutomatically);
        std::vector<std::wstring> seen;
        auto& child = h.add<TestPlayable>(step);
        child.action = [&](TestPlayable&) {
            // The step answers yes for the variable it repeats over and only while that walk is
            // under way. After play has ended the same question gives false.
            EXPECT_TRUE(step.isWalkingValuesOf(L"user"));
            EXPECT_FALSE(step.isWalkingValuesOf(L"other"));
            if (c.reloadEachPass) {
                feed(h.document, *user, values);
                // Loading a list does not touch the variable, so its first value is put in by
                // hand. This replaces whatever the step had advanced it to for this pass.
                user->setValue(values.front());
            }
            seen.push_back(user->getValue());
            return true;
        };
        auto& after = h.add<TestPlayable>(h.script());
        h.start();
        h.playToEnd(2000);
        EXPECT_EQ(seen, c.seen);
        // The item behind the step shows that play got out of the repetition and went on exactly
        // once.
        EXPECT_EQ(after.executions, 1);
        EXPECT_FALSE(step.isWalkingValuesOf(L"user")) << "the walk is over";
    }
}

TEST(Step, MissingVariablesAndSourcesCountAsNoIterations)
{
    PlayHarness h;
    auto& noSource = h.add<Step>(h.script(), L"a");
    noSource.setRepeatType(Step::REPEAT_OVER_VALUES);
    noSource.setRepeatVariable(L"nobody");
    auto& skipped = h.add<TestPlayable>(noSource);
    auto empty = addVariable(h.document, L"empty", L"x");
    // Here the variable and its source exist but the list holds nothing. That counts as no
    // iterations, just like the unknown variable above.
    feed(h.document, *empty, {});
    auto& emptySource = h.add<Step>(h.script(), L"b");
    emptySource.setRepeatType(Step::REPEAT_OVER_VALUES);
    emptySource.setRepeatVariable(L"empty");
    h.add<TestPlayable>(emptySource);
    h.start();
    EXPECT_TRUE(noSource.noIterations());
    EXPECT_TRUE(emptySource.noIterations());
    // A step with nothing to repeat over is finished before it has begun, so play passes over its
    // child.
    EXPECT_TRUE(noSource.isFinished());
    h.playToEnd();
    EXPECT_EQ(skipped.executions, 0);

    // A step over a variable that does not exist, with values elsewhere: warned, pass goes on.
    auto& step = h.add<Step>(h.script(), L"c");
    step.setRepeatType(Step::REPEAT_OVER_VALUES);
    step.setRepeatVariable(L"ghost");
    // Called directly, because play would skip a step without iterations and never reach this
    // warning.
    step.newIteration();
    ASSERT_EQ(step.getResponses()->getChildCount(), 1u);
    EXPECT_EQ(static_cast<ResponseError&>(*step.getResponses()->getSubItems().front()).getDescription(),
        format(L"Specified repeat variable for Step %d does not exist.  Variable not being incremented", step.getId()));
}

TEST(Step, SetFinishedEndsTheRepetitionEarly)
{
    PlayHarness h;
    auto v = addVariable(h.document, L"v", L"");
    auto& source = feed(h.document, *v, { L"1", L"2", L"3" });
    Step& fixed = h.add<Step>(h.script(), L"f");
    fixed.setRepetitions(5);
    fixed.setFinished();
    // A fixed step is ended by raising its counter to the full number, here 5, without playing a
    // pass.
    EXPECT_EQ(fixed.getCurrentRepetitionCount(), 5u);
    EXPECT_TRUE(fixed.isFinished());
    Step& overValues = h.add<Step>(h.script(), L"o");
    overValues.setRepeatType(Step::REPEAT_OVER_VALUES);
    overValues.setRepeatVariable(L"v");
    overValues.setFinished();
    // A step over values is ended through its source, which is marked as used up for that variable
    // although none of its three values has been taken.
    EXPECT_TRUE(source.isExhausted(L"v"));
}

TEST(Step, OverrideReplacesInheritedChildrenByOwnedClones)
{
    PlayHarness h;
    auto& step = h.add<Step>(h.script(), L"inherited");
    step.setIsInherited(true);
    auto& child = h.add<TestPlayable>(step);
    child.setIsInherited(true);
    child.setItemName(L"kept");
    // Read before the override, since the child is replaced there and its id would no longer be at
    // hand for the comparison.
    const long oldId = child.getId();
    step.override();
    ASSERT_EQ(step.getChildCount(), 1u);
    auto& clone = static_cast<TestPlayable&>(*step.getSubItems().front());
    // The clone is a new item with an id of its own. The name is carried over, while the inherited
    // mark is cleared on both the clone and the step.
    EXPECT_NE(clone.getId(), oldId);
    EXPECT_EQ(clone.getItemName(), L"kept");
    EXPECT_FALSE(clone.getIsInherited());
    EXPECT_FALSE(step.getIsInherited());
}

TEST(Step, XmlFragments)
{
    TestDocument document;
    Step step(&document, L"Login");
    step.setRepetitions(2);
    // The qualified call gives the base part alone, so the comparison pins what a step appends to
    // it. Being exact, it also shows that an empty repeat variable writes no element.
    EXPECT_EQ(step.toXml(), step.ScriptItem::toXml() + L"<Name>Login</Name>\n<Repetitions>2</Repetitions>\n");
    step.setRepeatVariable(L"user");
    // The element depends on the variable name being set: the repeat type is still the fixed one
    // here.
    EXPECT_NE(step.toXml().find(L"<RepeatVariable>user</RepeatVariable>"), std::wstring::npos);
}

TEST(SuiteAndScript, SuiteFinishesAtOnceAndScriptKeepsThreeHeaders)
{
    PlayHarness h;
    auto& suite = h.add<SuiteItem>(h.script());
    auto& child = h.add<TestPlayable>(suite);
    h.start();
    h.playToEnd();
    EXPECT_EQ(child.executions, 1);
    EXPECT_TRUE(suite.isAutoPause());

    Script& script = h.script();
    script.setDefaultHeaders(L"GET / HTTP/1.1\r\nUser-Agent: Test/1.0\r\nAccept: */*\r\nCookie: x=1\r\n");
    // The request line and the cookie are dropped from the four lines given, and the rest keep
    // their order and line ends.
    EXPECT_EQ(script.getDefaultHeaders(), L"User-Agent: Test/1.0\r\nAccept: */*\r\n");
    EXPECT_EQ(script.toXml(), L"<Header name='User-Agent'>Test/1.0</Header>\n<Header name='Accept'>*/*</Header>\n");
}

TEST(Increment, StrategiesOnOneVariable)
{
    struct Case {
        std::wstring before;
        std::int32_t strategy;
        std::int32_t precision;
        bool moved;
        std::wstring pattern; // the value after, as a regular expression
    };
    // The strategies work on the digits at the end and keep the text before them: "user9" becomes
    // "user10", and "abc" has none and gets a 1. Leading zeros are lost, so "007" gives "8". The
    // random strategy replaces the digits by as many as the precision says, and a precision of 0
    // leaves the bare prefix. Without a list the default strategy acts like the random one, while
    // the list strategy and the unknown number 9 change nothing and return false.
    const std::vector<Case> cases {
        { L"user9", Increment::STRATEGY_NEXT_INTEGER, 0, true, L"user10" },
        { L"abc", Increment::STRATEGY_NEXT_INTEGER, 0, true, L"abc1" },
        { L"", Increment::STRATEGY_NEXT_INTEGER, 0, true, L"1" },
        { L"007", Increment::STRATEGY_NEXT_INTEGER, 0, true, L"8" },
        { L"id123", Increment::STRATEGY_RANDOM_INTEGER, 6, true, L"id\\d{6}" },
        { L"id123", Increment::STRATEGY_RANDOM_INTEGER, 0, true, L"id" },
        { L"x5", Increment::STRATEGY_DEFAULT, 3, true, L"x\\d{3}" },
        { L"x5", Increment::STRATEGY_NEXT_LIST_VALUE, 3, false, L"x5" },
        { L"x5", 9, 3, false, L"x5" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.before + L" strategy " + std::to_wstring(c.strategy));
        TestDocument document;
        auto variable = addVariable(document, L"v", c.before);
        EXPECT_EQ(Increment::incrementVariable(L"v", &document, c.strategy, c.precision), c.moved);
        // The pattern has to match the whole value, so "id" also proves that no digits remain.
        EXPECT_TRUE(boost::regex_match(variable->getValue(), boost::wregex(c.pattern))) << variable->getValue();
    }
    TestDocument document;
    EXPECT_FALSE(Increment::incrementVariable(L"missing", &document, Increment::STRATEGY_NEXT_INTEGER, 0));
    EXPECT_FALSE(Increment::incrementVariable(L"v", nullptr, Increment::STRATEGY_NEXT_INTEGER, 0));
}

TEST(Increment, ListValuesDataSourcesAndTheItem)
{
    PlayHarness h;
    auto a = addVariable(h.document, L"a", L"a1");
    auto b = addVariable(h.document, L"b", L"b1");
    auto listed = addVariable(h.document, L"listed", L"");
    auto& source = feed(h.document, *listed, { L"p", L"q" });
    // For a variable fed by a list, the default strategy takes the next list value instead of
    // random digits. The walk has not begun, so the first advance gives "p" and the one below
    // gives "q".
    EXPECT_TRUE(Increment::incrementVariable(L"listed", &h.document, Increment::STRATEGY_DEFAULT, 6));
    EXPECT_EQ(listed->getValue(), L"p");
    Increment::incrementDataSource(source.getId(), &h.document, Increment::STRATEGY_NEXT_LIST_VALUE);
    EXPECT_EQ(listed->getValue(), L"q");
    EXPECT_EQ(a->getValue(), L"a1") << "not loaded from that source";

    // Without a specific variable this item moves all three: "a1" to "a2", "b1" to "b2" and "q" to
    // "q1". The second item then takes "b2" to "b3".
    auto& all = h.add<Increment>(h.script());
    all.setStrategy(Increment::STRATEGY_NEXT_INTEGER);
    auto& one = h.add<Increment>(h.script());
    one.setIsSpecific(1);
    one.setVariableName(L"b");
    one.setStrategy(Increment::STRATEGY_NEXT_INTEGER);
    h.start();
    h.playToEnd();
    EXPECT_EQ(a->getValue(), L"a2");
    EXPECT_EQ(b->getValue(), L"b3") << "moved by both items";
    // The integer strategy works on the text even when a list feeds the variable, so it appends a
    // 1 to "q" rather than asking the list.
    EXPECT_EQ(listed->getValue(), L"q1");
}

// Play finds the steps around an item with stepOf: it answers what a dynamic_cast answers, for
// steps and their subclasses as for everything else.
TEST(Step, StepOfAnswersWhatADynamicCastAnswers)
{
    // The subclass adds nothing, not even a runtime class, so it reports the one of Step. The
    // lookup has to recognise it all the same.
    class SubStep : public Step { };
    std::unique_ptr<ScriptItem> items[]
        = { std::make_unique<Step>(), std::make_unique<SubStep>(), std::make_unique<Script>(),
              std::make_unique<SuiteItem>(), std::make_unique<TestPlayable>(), std::make_unique<ResponsesItem>() };
    for (const auto& item : items) {
        SCOPED_TRACE(item->getRuntimeClass().name);
        EXPECT_EQ(stepOf(item.get()), dynamic_cast<Step*>(item.get()));
        const ScriptItem& constItem = *item;
        const Playable* playable = constItem.asPlayable();
        // The const path goes through asPlayable first, which may give null for an item that
        // cannot be played. That must agree with a failed cast.
        EXPECT_EQ(playable ? playable->asStep() : nullptr, dynamic_cast<const Step*>(&constItem));
    }
    // The loop would also pass if both sides were null, so this makes sure that the subclass is
    // really found.
    EXPECT_NE(stepOf(items[1].get()), nullptr);
    EXPECT_EQ(stepOf(nullptr), nullptr);
}
