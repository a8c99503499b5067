// Assertions: evaluation, failure handling (records, counts, alerts, jumps), waiting to pass,
// cascading, new browses, and the archive forms with every version gate.
#include "app/items/checks/Assertion.h"
#include "app/items/checks/AssertionFailure.h"
#include "app/items/checks/ContentCheckItem.h"
#include "core/engine/PlayContext.h"
#include "base/GenericException.h"
#include "core/engine/Step.h"
#include "core/model/Variable.h"
#include "tests/app/CheckHarness.h"
#include "tests/support/ItemRoundTrip.h"

#include <gtest/gtest.h>

using namespace ostrel;
using namespace ostrel::test;

namespace {

// Exercises assertions and their failure records against a CheckHarness, which supplies the script
// document, engine, browser and clock. A typical test adds an assertion to the script, puts a
// ScriptedCheck under it whose lambda decides the answer, and then evaluates it directly or plays
// the script. The outcome is read from several places: the verdict on the assertion, the failure
// records, the summary's count, and what the document and browser were asked to do. The last two
// tests store items in archive forms of several versions and load them into a second document.
TEST(Assertion, WithoutChecksPassesAndFirstFailingCheckStopsTheWalk)
{
    CheckHarness h;
    auto& empty = h.add<Assertion>(h.script());
    EXPECT_TRUE(empty.evaluate());
    EXPECT_TRUE(empty.isPassed());
    EXPECT_TRUE(empty.getChecked());
    EXPECT_TRUE(failureRecords(empty).empty());

    auto& assertion = h.add<Assertion>(h.script());
    assertion.setViolationAction(Assertion::MARK_AS_FAILED);
    auto& first = h.add<ScriptedCheck>(
        assertion, [] { return false; }, L"first condition");
    auto& second = h.add<ScriptedCheck>(
        assertion, [] { return false; }, L"second condition");
    // True although the check fails: the return value tells whether play may go on, and isPassed()
    // holds the verdict. It turns false when the user cancels at the alert.
    EXPECT_TRUE(assertion.evaluate());
    EXPECT_FALSE(assertion.isPassed());
    EXPECT_EQ(first.asked, 1);
    // The walk ended at the first failing check, so the second was not asked and its text appears
    // in no record.
    EXPECT_EQ(second.asked, 0);
    const auto records = failureRecords(assertion);
    ASSERT_EQ(records.size(), 1U);
    EXPECT_EQ(records[0]->getDescription(), L"first condition");
    EXPECT_EQ(assertion.getSummary().getAssertions(), 1);
    EXPECT_EQ(h.document.posted, std::vector<long> { records[0]->getId() });
    EXPECT_EQ(assertion.getStatus(), 1);
}

// Evaluates a failing assertion three times with no new browse in between, so all three failures
// belong to one page. Without duplicates they leave one record, one count and one alert; with
// duplicates they leave three of each. Silence removes just the alerts, and the ignore action
// leaves no trace but the jumps.
TEST(Assertion, ViolationActionsAndDuplicatesOnOnePage)
{
    struct Case {
        const char* name;
        std::int32_t action;
        bool duplicates;
        bool silent;
        std::size_t records;
        int counted;
        std::size_t alerts;
    };
    const Case cases[] = {
        { "alert once per page", Assertion::ALERT_ME, false, false, 1, 1, 1 },
        { "alert every failure", Assertion::ALERT_ME, true, false, 3, 3, 3 },
        { "silent engine never alerts", Assertion::ALERT_ME, true, true, 3, 3, 0 },
        { "mark as failed", Assertion::MARK_AS_FAILED, true, false, 3, 3, 0 },
        { "ignore", Assertion::IGNORE_FAILURE, true, false, 0, 0, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh harness for each case, so records, counts and sheets start from zero.
        CheckHarness h;
        h.engine.setSilent(c.silent);
        auto& assertion = h.add<Assertion>(h.script());
        assertion.setViolationAction(c.action);
        assertion.setCaptureDuplicates(c.duplicates);
        int jumps = 0;
        assertion.setFailureAction(std::make_unique<CountingJump>(jumps));
        h.add<ScriptedCheck>(
            assertion, [] { return false; }, L"missing text");
        for (int i = 0; i < 3; ++i)
            EXPECT_TRUE(assertion.evaluate());
        EXPECT_EQ(failureRecords(assertion).size(), c.records);
        EXPECT_EQ(assertion.getSummary().getAssertions(), c.counted);
        EXPECT_EQ(h.document.sheets.size(), c.alerts);
        EXPECT_EQ(jumps, 3); // the failure action runs on every failed evaluation
        // The document's sheet has answered the alert, so the browser's own message is not needed.
        EXPECT_TRUE(h.browser.messages.empty());
        h.engine.setSilent(false);
    }
}

// Follows the alert to its second stage: the sheet gives no answer, so the browser's message asks
// instead. Cancel makes evaluate() return false and stops the document once, but the record is
// already made and the failure action still runs.
TEST(Assertion, AlertThroughTheBrowserAndCancelStopsPlay)
{
    CheckHarness h;
    h.document.sheetAnswer.reset(); // no embedded view: the browser's message asks
    h.browser.answer = 2; // Cancel
    // No violation action is set here: a new assertion alerts by default, which this test and the
    // next rely on.
    auto& assertion = h.add<Assertion>(h.script());
    int jumps = 0;
    assertion.setFailureAction(std::make_unique<CountingJump>(jumps));
    h.add<ScriptedCheck>(
        assertion, [] { return false; }, L"cond");
    EXPECT_FALSE(assertion.evaluate());
    ASSERT_EQ(h.browser.messages.size(), 1U);
    // Compared character for character, including the unusual order of the line ends; "cond" is
    // the description given to the check below the assertion.
    EXPECT_EQ(h.browser.messages[0], L"Assertion failed:\n\r\n\r Condition: cond\n\r");
    EXPECT_EQ(h.document.stopCount, 1);
    EXPECT_EQ(failureRecords(assertion).size(), 1U); // what was made before the alert stays
    EXPECT_EQ(jumps, 1);
    EXPECT_TRUE(assertion.getChecked());
}

// The last stage of the alert: neither sheet nor browser can ask. Nobody could answer, so
// evaluate() returns true and the document is not stopped; the failure is still recorded.
TEST(Assertion, WithoutBrowserOrSheetTheAlertIsLoggedAndPlayGoesOn)
{
    CheckHarness h;
    h.document.sheetAnswer.reset();
    h.document.setPrimaryBrowser(nullptr); // an unattended run: no view, no browser to ask
    auto& assertion = h.add<Assertion>(h.script());
    h.add<ScriptedCheck>(assertion, [] { return false; });
    EXPECT_TRUE(assertion.evaluate());
    EXPECT_EQ(h.document.stopCount, 0);
    EXPECT_EQ(failureRecords(assertion).size(), 1U);
}

// An exception in a check does not leave evaluate(). It counts as one failure, and its message
// becomes the record's description behind a prefix naming the assertion's id, so a check that
// could not run can be told from one whose condition was false.
TEST(Assertion, ACheckThatThrowsFailsTheAssertion)
{
    CheckHarness h;
    auto& assertion = h.add<Assertion>(h.script());
    assertion.setViolationAction(Assertion::MARK_AS_FAILED);
    h.add<ScriptedCheck>(assertion, []() -> bool { throw GenericException(L"no target browser"); });
    EXPECT_TRUE(assertion.evaluate());
    EXPECT_FALSE(assertion.isPassed());
    EXPECT_TRUE(assertion.getChecked());
    const auto records = failureRecords(assertion);
    ASSERT_EQ(records.size(), 1U);
    EXPECT_EQ(records[0]->getDescription(),
        format(L"Unable to check assertion (id=%d): no target browser", assertion.getId()));
    EXPECT_EQ(assertion.getSummary().getAssertions(), 1);
}

// Counts records to show when a repeated failure is kept. With duplicates off, the first failure
// gives 1, the one after a new browse gives 2, the next stays at 2 because the assertion no longer
// listens for new browses, and the one after reset() gives 3.
TEST(Assertion, ANewBrowseRecordsTheNextFailureAgain)
{
    CheckHarness h;
    auto& assertion = h.add<Assertion>(h.script());
    assertion.setViolationAction(Assertion::MARK_AS_FAILED);
    h.add<ScriptedCheck>(assertion, [] { return false; });
    EXPECT_TRUE(assertion.execute()); // connects to the new-browse signal
    EXPECT_EQ(failureRecords(assertion).size(), 1U);
    h.document.newBrowse(nullptr);
    assertion.evaluate();
    EXPECT_EQ(failureRecords(assertion).size(), 2U);
    // Without cascade the first new browse dropped the connection: later ones change nothing.
    h.document.newBrowse(nullptr);
    assertion.evaluate();
    EXPECT_EQ(failureRecords(assertion).size(), 2U);
    // Clears the verdict, the checked mark and the memory of a failure on this page, but keeps the
    // two records: the next failure makes the third.
    assertion.reset();
    EXPECT_TRUE(assertion.isPassed());
    EXPECT_FALSE(assertion.getChecked());
    assertion.evaluate();
    EXPECT_EQ(failureRecords(assertion).size(), 3U);
}

// Plays an assertion whose check turns true once a set time has passed on the harness's clock.
// With no wait time it fails at once, although the check would pass after 2000 ms. With 5 seconds
// it passes at about 2000 ms and leaves no record, since a failure is recorded only when the wait
// has run out.
TEST(Assertion, WaitsToPassDuringPlay)
{
    struct Case {
        const char* name;
        std::int32_t waitSeconds;
        long passAfterMs; // -1: never
        bool passed;
        std::size_t records;
        long finishedAfterMs; // at least
    };
    const Case cases[] = {
        { "no wait time fails at once", 0, 2000, false, 1, 0 },
        { "passes while waiting", 5, 2000, true, 0, 2000 },
        { "wait runs out", 5, -1, false, 1, 5000 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CheckHarness h;
        auto& assertion = h.add<Assertion>(h.script());
        assertion.setViolationAction(Assertion::MARK_AS_FAILED);
        assertion.setWaitToPass(true);
        assertion.setWaitSeconds(c.waitSeconds);
        const long start = h.clock->nowMs();
        long finishedAt = -1;
        auto connection = h.document.itemPlayedSignal.connect([&](Playable* item) {
            // Other items send this signal too, and only the assertion's first one counts: a later
            // signal must not overwrite the time.
            if (item == &assertion && finishedAt < 0)
                finishedAt = h.clock->nowMs() - start;
        });
        auto& clock = *h.clock;
        // The first condition is what makes -1 mean never: elapsed time is 0 or more, so compared
        // with -1 alone the check would pass at once.
        h.add<ScriptedCheck>(assertion, [&] { return c.passAfterMs >= 0 && clock.nowMs() - start >= c.passAfterMs; });
        h.playToEnd(100);
        EXPECT_EQ(assertion.isPassed(), c.passed);
        EXPECT_EQ(failureRecords(assertion).size(), c.records);
        // Also fails when the assertion never reported being played, as finishedAt is then still
        // -1.
        EXPECT_GE(finishedAt, c.finishedAfterMs);
        // Allows one second of slack: the 5000 ms wait must end before 6000 ms, so a wait that
        // overruns is noticed.
        EXPECT_LT(finishedAt, c.finishedAfterMs + 1000);
        EXPECT_FALSE(assertion.isWaiting());
    }
}

// Step one holds an item, the assertion and two more items. The item in front triggers no check,
// because the assertion starts listening only when it is played itself, so the check is asked 1 +
// 2 = 3 times.
TEST(Assertion, CascadeRechecksInsideItsStepAndDisconnectsOutside)
{
    CheckHarness h;
    auto& step = h.add<Step>(h.script(), L"one");
    h.add<TestPlayable>(step);
    auto& assertion = h.add<Assertion>(step);
    assertion.setCascadeBehaviour(Assertion::CASCADE);
    assertion.setViolationAction(Assertion::MARK_AS_FAILED);
    // Needed for the record count below: without it, repeated failures on one page would fold into
    // a single record.
    assertion.setCaptureDuplicates(true);
    auto& check = h.add<ScriptedCheck>(assertion, [] { return false; });
    h.add<TestPlayable>(step);
    h.add<TestPlayable>(step);
    auto& other = h.add<Step>(h.script(), L"two");
    h.add<TestPlayable>(other);
    h.add<TestPlayable>(other);
    h.playToEnd();
    // Its own play, then after each of the two items behind it in the step; the first item
    // played outside the step disconnects it without a check.
    EXPECT_EQ(check.asked, 3);
    EXPECT_EQ(failureRecords(assertion).size(), 3U);
    // Sent by hand after play has ended: the count stays at 3 because the assertion is no longer
    // connected.
    h.document.itemPlayedSignal(nullptr);
    EXPECT_EQ(check.asked, 3);
}

// Every field away from its default.
void setAll(Assertion& assertion)
{
    // These values must differ from what a load leaves in a field its version does not have
    // (CHECK_ONCE, 100 percent, 0 seconds), or the version test could not tell a field that was
    // read from one that was skipped.
    assertion.setViolationAction(Assertion::MARK_AS_FAILED);
    assertion.setCascadeBehaviour(Assertion::CASCADE);
    assertion.setCaptureScreenShot(true);
    assertion.setScalingPercent(50);
    assertion.setCaptureDuplicates(true);
    assertion.setScroll(true);
    assertion.setWaitToPass(true);
    assertion.setWaitSeconds(9);
    assertion.setFailureAction(std::make_unique<JumpAction>());
}

// Writes one fully set assertion in several older binary layouts and loads each back. A field the
// layout has must return with the value from setAll, and one it lacks must return with its
// default. Older layouts also carry a content check inside the assertion itself, which loading
// turns into a child item.
TEST(Assertion, ArchiveFormsWithVersionGates)
{
    TestDocument document;
    Assertion assertion(&document);
    setAll(assertion);
    auto& content = static_cast<ContentCheckItem&>(*assertion.addItem(std::make_unique<ContentCheckItem>(&document)));
    content.setPattern(L"Welcome");
    content.setType(ContentCheckItem::TYPE_CONTAINS);
    content.setSearchMode(ContentCheckItem::SEARCH_TOP_FRAME);
    content.setUseRegex(true);
    content.setCheckRuntimeBodyContent(true);
    content.setCheckMessageBoxes(true);

    const std::wstring xml = assertion.toXml();
    // The elements of the old inline check are still written, but empty: the pattern "Welcome"
    // belongs to the child check.
    EXPECT_NE(xml.find(L"<Played>false</Played>\n<Pattern></Pattern>\n<Type></Type>\n<Passed>true</Passed>"),
        std::wstring::npos);

    struct Case {
        const char* name;
        std::uint32_t schema;
        int version;
        // True means the field survives the round trip. With "converted" set, the inline check
        // comes back as an additional first child, two children instead of one; the last three
        // flags describe that child and are not looked at otherwise.
        bool cascade, action, screenShot, scaling, duplicates, scroll, wait, converted, regex, body, boxes;
    };
    // Neighbouring rows show where a field came in: waiting is there in schema 10 but not in 9,
    // scrolling in 9 but not in 7, duplicates and the regex flag in 7 but not in 5. The last row
    // has lost everything but the violation action and the inline check's basic fields.
    const Case cases[] = {
        { "current", 10, WrittenFormat::CURRENT_DOCUMENT_VERSION, true, true, true, true, true, true, true, false,
            false, false, false },
        { "schema 9", 9, WrittenFormat::CURRENT_DOCUMENT_VERSION, true, true, true, true, true, true, false, false,
            false, false, false },
        { "schema 7: inline check", 7, 20404, true, true, true, true, true, false, false, true, true, true, true },
        { "schema 5, no regex byte", 5, 20403, true, true, true, true, false, false, false, true, false, true, false },
        { "schema 1, before cascade", 1, 20402, false, false, false, false, false, false, false, true, false, false,
            false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ArchiveForm form = ArchiveForm::Binary; // the inline check exists only in the binary form
        StoredForm stored;
        // Writer and reader get the same document version and schema, so the reader expects the
        // fields that were written and no others.
        stored.loadVersion = c.version;
        stored.written.documentVersion = c.version;
        stored.written.schemas = { { "Assertion", c.schema } };
        stored.storedSchemas = { { "Assertion", c.schema } };
        TestDocument into;
        const auto read = storeAndLoad<Assertion>(form, assertion, into, stored);
        ASSERT_TRUE(read);
        EXPECT_EQ(read->getViolationAction(), Assertion::MARK_AS_FAILED);
        EXPECT_EQ(read->getCascadeBehaviour(), c.cascade ? Assertion::CASCADE : Assertion::CHECK_ONCE);
        EXPECT_EQ(read->getFailureAction() != nullptr, c.action);
        EXPECT_EQ(read->getCaptureScreenShot(), c.screenShot);
        EXPECT_EQ(read->getScalingPercent(), c.scaling ? 50 : 100);
        EXPECT_EQ(read->getCaptureDuplicates(), c.duplicates);
        EXPECT_EQ(read->getScroll(), c.scroll);
        EXPECT_EQ(read->getWaitToPass(), c.wait);
        EXPECT_EQ(read->getWaitSeconds(), c.wait ? 9 : 0);
        // Must stop the test on a mismatch, because the first child is accessed right after it.
        ASSERT_EQ(read->getChildCount(), c.converted ? 2U : 1U);
        const auto* first = dynamic_cast<ContentCheckItem*>(read->getSubItems()[0].get());
        ASSERT_TRUE(first);
        if (c.converted) {
            EXPECT_EQ(first->getPattern(), L"Welcome");
            EXPECT_EQ(first->getType(), ContentCheckItem::TYPE_CONTAINS);
            EXPECT_EQ(first->getSearchMode(), ContentCheckItem::SEARCH_TOP_FRAME);
            EXPECT_EQ(first->getUseRegex(), c.regex);
            EXPECT_EQ(first->getCheckRuntimeBodyContent(), c.body);
            EXPECT_EQ(first->getCheckMessageBoxes(), c.boxes);
        }
    }
    // The current XML form brings back one child, so its empty inline elements are not taken for a
    // second check.
    TestDocument into;
    const auto xmlRead = storeAndLoad<Assertion>(ArchiveForm::Xml, assertion, into);
    ASSERT_TRUE(xmlRead);
    EXPECT_EQ(xmlRead->getWaitSeconds(), 9);
    EXPECT_EQ(xmlRead->getScalingPercent(), 50);
    EXPECT_TRUE(xmlRead->getFailureAction());
    EXPECT_EQ(xmlRead->getChildCount(), 1U);
}

// The record is handed just the document and a text and finds the play position and variables by
// itself, so all of them are set up before it is built. The three variables cover a value that
// needs escaping, a plain one and a masked one.
TEST(AssertionFailure, RecordsThePlayPositionAndVariables)
{
    CheckHarness h;
    auto& step = h.add<Step>(h.script(), L"three");
    auto& item = h.add<TestPlayable>(step);
    auto variable = std::make_shared<Variable>(&h.document, L"user", L"a&b");
    variable->setSaveValues(true);
    h.document.variables[L"user"] = variable;
    h.document.variables[L"other"] = std::make_shared<Variable>(&h.document, L"other", L"2");
    h.document.variables[L"other"]->setSaveValues(true);
    auto secret = std::make_shared<Variable>(&h.document, L"password", L"hunter2");
    secret->setSaveValues(true);
    secret->setObfuscateValues(true);
    h.document.variables[L"password"] = secret;
    h.engine.setPlayPosition(item);
    AssertionFailure record(&h.document, L"Page contains pattern x");
    ASSERT_TRUE(record.getPlayContext());
    EXPECT_EQ(record.getPlayContext()->getPlayPosition(), item.getId());
    EXPECT_NE(record.getTimeStamp(), 0);
    const std::wstring xml = record.toXml();
    EXPECT_NE(xml.find(L"<Description>Page contains pattern x</Description>"), std::wstring::npos);
    EXPECT_NE(xml.find(format(L"<Position>%d</Position>", item.getId())), std::wstring::npos);
    // The ampersand must be escaped in the XML and come back as "a&b" after loading, which the
    // schema 3 rounds below confirm in both archive forms.
    EXPECT_NE(xml.find(L"<Variable name=\"user\">a&amp;b</Variable>"), std::wstring::npos);
    EXPECT_NE(xml.find(L"<Variable name=\"other\">2</Variable>"), std::wstring::npos);
    // A masked value never leaves the variable.
    EXPECT_NE(xml.find(L"<Variable name=\"password\"></Variable>"), std::wstring::npos);
    EXPECT_EQ(xml.find(L"hunter2"), std::wstring::npos);

    for (const ArchiveForm form : BOTH_FORMS) {
        // Each older schema drops something: schema 2 loses the play context and time stamp,
        // schema 1 the description too. They load as null, 0 and an empty text.
        for (const std::uint32_t schema : { 3U, 2U, 1U }) {
            SCOPED_TRACE(std::string(formName(form)) + " schema " + std::to_string(schema));
            StoredForm stored;
            stored.written.schemas = { { "AssertionFailure", schema } };
            stored.storedSchemas = { { "AssertionFailure", schema } };
            TestDocument into;
            const auto read = storeAndLoad<AssertionFailure>(form, record, into, stored);
            ASSERT_TRUE(read);
            EXPECT_EQ(read->getDescription(), schema >= 2 ? L"Page contains pattern x" : L"");
            EXPECT_EQ(read->getPlayContext() != nullptr, schema >= 3);
            EXPECT_EQ(read->getTimeStamp(), schema >= 3 ? record.getTimeStamp() : 0);
            // Below schema 3 there is no play context, and the access inside would go through a
            // null pointer.
            if (schema >= 3) {
                EXPECT_EQ(read->getPlayContext()->getVariables().at(L"user"), L"a&b");
            }
        }
    }
    // A record built without a document has no play context, so its XML leaves the position out.
    AssertionFailure loaded;
    EXPECT_EQ(loaded.toXml().find(L"<Position>"), std::wstring::npos);
}

} // namespace
