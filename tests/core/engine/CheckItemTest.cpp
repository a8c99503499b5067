// The check protocol's response check and summary check: limits, locating what they look at,
// texts, XML and both archive forms with their version gates.
#include "core/browser/Response.h"
#include "core/browser/ResponseCheckItem.h"
#include "core/engine/SummaryCheckItem.h"
#include "core/engine/Step.h"
#include "core/model/Summary.h"
#include "tests/support/ItemRoundTrip.h"
#include "tests/support/TestDocument.h"
#include "tests/support/TestPlayable.h"

#include <gtest/gtest.h>

using namespace ostrel;
using namespace ostrel::test;

namespace {

// Builds the item with the document as first constructor argument, followed by the caller's own,
// and hands it to the parent, which owns it from then on. The reference is good only while the
// parent keeps the item. The unchecked cast relies on addItem() returning the item it was just
// given.
template <typename Item, typename... Args> Item& add(ScriptItem& parent, TestDocument& document, Args&&... args)
{
    return static_cast<Item&>(*parent.addItem(std::make_unique<Item>(&document, std::forward<Args>(args)...)));
}

// A Response is made without a document, so that argument only matches the shape of add() and is
// discarded below. The time is in milliseconds and the size in bytes, while the limits of the
// check are in seconds and KB.
Response& addResponse(ScriptItem& parent, TestDocument& document, std::int32_t timeMs, std::int32_t totalSize)
{
    auto& response = static_cast<Response&>(*parent.addItem(std::make_unique<Response>()));
    response.setTimeMs(timeMs);
    response.setTotalSize(totalSize);
    static_cast<void>(document);
    return response;
}

TEST(ResponseCheckItem, LimitsAndTexts)
{
    struct Case {
        const char* name;
        std::int32_t timeMs, size, minSeconds, maxSeconds, minKB, maxKB;
        bool checkSize, passed;
        const wchar_t* message;
    };
    // Limits are inclusive and compared without rounding to whole units. A maximum of 2 seconds
    // accepts 2000 ms and refuses 2001, and a minimum of 1 second refuses 999. 2 KB is 2048 bytes,
    // so 2049 is too big, and 1023 is below the 1024 of 1 KB. A maximum of 0 seconds means no
    // limit, which is why 90000 ms passes. With checkSize off the size limits are not consulted,
    // so 999999 bytes pass a maximum of 2 KB.
    const Case cases[] = {
        { "within", 1500, 100, 1, 2, 0, 0, false, true, L"Response Passed." },
        { "max is inclusive", 2000, 0, 0, 2, 0, 0, false, true, L"Response Passed." },
        { "too slow", 2001, 0, 0, 2, 0, 0, false, false, L"Response time was greater than 2 seconds" },
        { "too fast", 999, 0, 1, 5, 0, 0, false, false, L"Response time was less than 1 seconds" },
        { "unset max is no limit", 90000, 0, 0, 0, 0, 0, false, true, L"Response Passed." },
        { "size ignored when off", 10, 999999, 0, 1, 1, 2, false, true, L"Response Passed." },
        { "too big", 10, 2049, 0, 1, 0, 2, true, false, L"Response size was greater than 2 KB" },
        { "too small", 10, 1023, 0, 1, 1, 2, true, false, L"Response size was smaller than 1 KB" },
        { "min size inclusive", 10, 1024, 0, 1, 1, 2, true, true, L"Response Passed." },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestDocument document;
        auto& step = add<Step>(document.root(), document, L"step");
        // The response has to go in before the context item, since the check only looks at what
        // lies earlier in the tree.
        addResponse(step, document, c.timeMs, c.size);
        auto& context = add<TestPlayable>(step, document);
        auto& check = add<ResponseCheckItem>(context, document);
        check.setMinSeconds(c.minSeconds);
        check.setMaxSeconds(c.maxSeconds);
        check.setMinSizeKB(c.minKB);
        check.setMaxSizeKB(c.maxKB);
        check.setCheckSize(c.checkSize);
        const auto result = check.check(&context);
        EXPECT_EQ(result->passed, c.passed);
        EXPECT_EQ(result->message, c.message);
    }
}

// The search goes back from the context, into earlier steps and the items below them, and falls
// back to the document's last response. Finding neither is a failure with its own message, not a
// pass.
TEST(ResponseCheckItem, FindsTheNearestEarlierResponseElseTheDocumentsElseNone)
{
    TestDocument document;
    auto& first = add<Step>(document.root(), document, L"step");
    auto& request = add<TestPlayable>(first, document);
    addResponse(request, document, 500, 0); // inside an earlier step, below an item
    auto& second = add<Step>(document.root(), document, L"step");
    auto& context = add<TestPlayable>(second, document);
    auto& check = add<ResponseCheckItem>(context, document);
    // One second lies between the two responses: 500 ms passes and 5000 ms would fail, so a pass
    // tells which one was used.
    check.setMaxSeconds(1);
    EXPECT_TRUE(check.check(&context)->passed);
    addResponse(second, document, 5000, 0); // after the context: not looked at
    EXPECT_TRUE(check.check(&context)->passed);

    TestDocument empty;
    auto& lone = add<TestPlayable>(empty.root(), empty);
    auto& orphan = add<ResponseCheckItem>(lone, empty);
    orphan.setMaxSeconds(1);
    const auto none = orphan.check(&lone);
    EXPECT_FALSE(none->passed);
    EXPECT_EQ(none->message, L"No Response Found");
    // With no response in the tree, the one the document holds is taken. Its 3000 ms break the
    // limit of 1 second, and the changed message proves that it was found.
    auto held = std::make_shared<Response>();
    held->setTimeMs(3000);
    empty.setLastResponse(held);
    EXPECT_EQ(orphan.check(&lone)->message, L"Response time was greater than 1 seconds");
}

TEST(ResponseCheckItem, XmlAndArchiveInBothForms)
{
    TestDocument document;
    ResponseCheckItem check(&document);
    // The four limits differ from one another, so that two fields swapped in writing or reading
    // would show.
    check.setMinSeconds(1);
    check.setMaxSeconds(4);
    check.setMinSizeKB(2);
    check.setMaxSizeKB(8);
    check.setCheckSize(true);
    const std::wstring xml = check.toXml();
    EXPECT_NE(xml.find(L"<MaxSeconds>4</MaxSeconds>"), std::wstring::npos);
    EXPECT_NE(xml.find(L"<MinSizeKB>2</MinSizeKB>"), std::wstring::npos);
    EXPECT_NE(xml.find(L"<CheckSize>true</CheckSize>"), std::wstring::npos);
    EXPECT_LT(xml.find(L"MaxSeconds"), xml.find(L"MinSeconds"));
    for (const ArchiveForm form : BOTH_FORMS) {
        SCOPED_TRACE(formName(form));
        TestDocument into;
        const auto read = storeAndLoad<ResponseCheckItem>(form, check, into);
        ASSERT_TRUE(read);
        EXPECT_EQ(read->getMinSeconds(), 1);
        EXPECT_EQ(read->getMaxSeconds(), 4);
        EXPECT_EQ(read->getMinSizeKB(), 2);
        EXPECT_EQ(read->getMaxSizeKB(), 8);
        EXPECT_TRUE(read->getCheckSize());
        EXPECT_EQ(read->getProperty(L"itemType"), L"ResponseCheckItem");
    }
}

// A step holding a summary check under an assertion-like item, with the step's counters set.
struct SummaryTree {
    // The order of the members matters: each initializer below uses members declared before it,
    // and the document, declared first, is destroyed last.
    TestDocument document;
    Step& step = add<Step>(document.root(), document, L"step");
    TestPlayable& context = add<TestPlayable>(step, document);
    SummaryCheckItem& check = add<SummaryCheckItem>(context, document);

    // Sets both limits of one counter and leaves the others as they were, because it changes
    // copies of the whole summaries and puts them back. Calls for several counters therefore add
    // up. A counter without a limit holds -1, so 0 is a real limit.
    void limit(std::wstring_view name, int min, int max)
    {
        Summary low = check.getMin();
        Summary high = check.getMax();
        low.setAttribute(name, min);
        high.setAttribute(name, max);
        check.setMin(low);
        check.setMax(high);
    }
};

// With no limit set there is nothing to break and nothing to describe. The selector starts at the
// enclosing step, which the tests below rely on when they set none.
TEST(SummaryCheckItem, NewCheckPassesWithNoConditions)
{
    SummaryTree tree;
    const auto result = tree.check.check(&tree.context);
    EXPECT_TRUE(result->passed);
    EXPECT_EQ(result->message, L"Check Passed");
    EXPECT_EQ(tree.check.getConditionDescription(), L"");
    EXPECT_EQ(tree.check.getSummarySelector(), L"Parent Step");
}

TEST(SummaryCheckItem, AndCombinationLimitsInOrder)
{
    struct Case {
        const char* name;
        int played, failed, warnings;
        bool passed;
        const wchar_t* message;
    };
    // The limits set in the loop are 2 to 10 played, 0 failed and 0 to 2 warnings, ends included,
    // so 10 played and 2 warnings pass. The last row breaks three maxima at once, and only played,
    // the first counter, is reported.
    const Case cases[] = {
        { "all within", 5, 0, 0, true, L"Check Passed" },
        { "limits inclusive", 10, 0, 2, true, L"Check Passed" },
        { "failed over max", 5, 1, 0, false, L"Attribute failed = 1 exceeds set maximum 0" },
        { "played below min", 1, 0, 0, false, L"Attribute played = 1 below set minimum 2" },
        { "first in order wins", 11, 3, 9, false, L"Attribute played = 11 exceeds set maximum 10" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SummaryTree tree;
        tree.limit(L"played", 2, 10);
        tree.limit(L"failed", 0, 0);
        tree.limit(L"warnings", 0, 2);
        // The counters are written straight onto the step after its children were added, because
        // adding a child recomputes them.
        Summary& counts = tree.step.getSummary();
        counts.setAttribute(L"played", c.played);
        counts.setAttribute(L"failed", c.failed);
        counts.setAttribute(L"warnings", c.warnings);
        const auto result = tree.check.check(&tree.context);
        EXPECT_EQ(result->passed, c.passed);
        EXPECT_EQ(result->message, c.message);
        // The description writes inclusive limits as strict ones, one step outward: 2 to 10
        // becomes 1 < played < 11. A minimum of 0 drops the lower part, so 0 to 0 reads failed <
        // 1.
        EXPECT_EQ(tree.check.getConditionDescription(), L" 1 < played < 11, failed < 1, warnings < 3");
    }
}

TEST(SummaryCheckItem, OrCombinationPassesWhenOneCounterHoldsAndFailsWhenNone)
{
    SummaryTree tree;
    tree.check.setCombineType(SummaryCheckItem::COMBINE_OR);
    tree.limit(L"failed", 0, 0);
    tree.limit(L"warnings", 0, 0);
    Summary& counts = tree.step.getSummary();
    counts.setAttribute(L"failed", 1);
    EXPECT_TRUE(tree.check.check(&tree.context)->passed); // warnings within
    counts.setAttribute(L"warnings", 2);
    // Both limited counters are now over 0. Counters without a limit do not count as holding, or
    // this could not fail, and the message names the first one broken.
    const auto result = tree.check.check(&tree.context);
    EXPECT_FALSE(result->passed);
    EXPECT_EQ(result->message, L"Attribute failed = 1 exceeds set maximum 0");
    tree.check.setCombineType(7); // unknown combinations pass after the last counter
    EXPECT_TRUE(tree.check.check(&tree.context)->passed);
}

TEST(SummaryCheckItem, LocatesTheSummary)
{
    TestDocument document;
    auto& step = add<Step>(document.root(), document, L"step");
    auto& request = add<TestPlayable>(step, document);
    auto& assertion = add<TestPlayable>(step, document);
    auto& check = add<SummaryCheckItem>(assertion, document);
    Summary high = check.getMax();
    high.setAttribute(L"failed", 0);
    check.setMax(high);
    // The request has 1 failure and the step 2, so the number in the message tells which summary
    // was read.
    request.getSummary().setAttribute(L"failed", 1);
    step.getSummary().setAttribute(L"failed", 2);

    check.setSummarySelector(L"Previous Item");
    EXPECT_EQ(check.check(&assertion)->message, L"Attribute failed = 1 exceeds set maximum 0");
    check.setSummarySelector(L"Top Level Parent");
    EXPECT_EQ(check.check(&assertion)->message, L"Attribute failed = 2 exceeds set maximum 0");
    check.setSummarySelector(L"parent step"); // case-sensitive
    EXPECT_EQ(check.check(&assertion)->message, L"The specified summary could not be located");
    // Locating by id ignores the selector, which still holds the text that matched nothing.
    check.setLocatorType(SummaryCheckItem::LOCATE_BY_ID);
    check.setSummaryId(request.getId());
    EXPECT_EQ(check.check(&assertion)->message, L"Attribute failed = 1 exceeds set maximum 0");
    check.setSummaryId(9999);
    EXPECT_EQ(check.check(&assertion)->message, L"Item 9999 does not exist or it does not have a summary");

    // The first child of a step: "Previous Item" is the step itself.
    auto& first = static_cast<TestPlayable&>(*step.insertBefore(std::make_unique<TestPlayable>(&document), &request));
    first.setDocument(&document);
    auto& early = add<SummaryCheckItem>(first, document);
    early.setSummarySelector(L"Previous Item");
    early.setMax(high);
    step.getSummary().setAttribute(L"failed", 2); // adding children recomputed the step's counters
    EXPECT_EQ(early.check(&first)->message, L"Attribute failed = 2 exceeds set maximum 0");
}

TEST(SummaryCheckItem, XmlAndArchiveWithVersionGates)
{
    SummaryTree tree;
    // In the description 3 to 7 becomes 2 < played < 8 and 0 to 1 becomes timeouts < 2, with the
    // signs escaped in the XML.
    tree.limit(L"played", 3, 7);
    tree.limit(L"timeouts", 0, 1);
    tree.check.setCombineType(1);
    tree.check.setLocatorType(1);
    tree.check.setSummaryId(42);
    tree.check.setSummarySelector(L"Script");
    const std::wstring xml = tree.check.toXml();
    EXPECT_NE(xml.find(L"<LocateBy>Id</LocateBy>"), std::wstring::npos);
    EXPECT_NE(xml.find(L"<SummaryId>42</SummaryId>"), std::wstring::npos);
    EXPECT_NE(xml.find(L"<Relative>Script</Relative>"), std::wstring::npos);
    EXPECT_NE(xml.find(L"<Conditions> 2 &lt; played &lt; 8, timeouts &lt; 2</Conditions>"), std::wstring::npos);

    struct Case {
        const char* name;
        std::uint32_t schema;
        int documentVersion;
        std::uint32_t summarySchema;
        int combineType;
        long timeoutsMax;
    };
    // The schema of the item and that of the summaries inside it are forced separately: the last
    // row pairs item schema 1 with summary schema 2. Schema 1 has no place for the combination, so
    // the 1 that was set comes back as 0, while the limits survive in each row.
    const Case cases[] = {
        { "current", 3, WrittenFormat::CURRENT_DOCUMENT_VERSION, 3, 1, 1 },
        { "schema 2 of an old document", 2, 30107, 2, 1, 1 },
        { "schema 1: no combination", 1, 30000, 2, 0, 1 },
    };
    for (const ArchiveForm form : BOTH_FORMS) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(formName(form)) + " " + c.name);
            StoredForm stored;
            stored.loadVersion = c.documentVersion;
            // The writer has to use the version the reader is told, or the two would disagree on
            // which fields are present.
            stored.written.documentVersion = c.documentVersion;
            stored.written.schemas = { { "SummaryCheckItem", c.schema }, { "Summary", c.summarySchema } };
            stored.storedSchemas = { { "SummaryCheckItem", c.schema } };
            TestDocument into;
            const auto read = storeAndLoad<SummaryCheckItem>(form, tree.check, into, stored);
            ASSERT_TRUE(read);
            EXPECT_EQ(read->getLocatorType(), 1);
            EXPECT_EQ(read->getSummaryId(), 42);
            EXPECT_EQ(read->getSummarySelector(), L"Script");
            EXPECT_EQ(read->getCombineType(), c.combineType);
            EXPECT_EQ(read->getMin().getAttribute(L"played"), 3);
            EXPECT_EQ(read->getMax().getAttribute(L"played"), 7);
            // No limit was set on failed. It must come back as -1, since 0 would allow no
            // failures.
            EXPECT_EQ(read->getMax().getAttribute(L"failed"), -1);
            EXPECT_EQ(read->getMax().getAttribute(L"timeouts"), c.timeoutsMax);
        }
    }
}

} // namespace
