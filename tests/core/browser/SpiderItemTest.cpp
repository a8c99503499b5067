// The spider's stored form (both archives, every older schema) and the plan it reads from a live
// page in headless Chromium: links and buttons in order, frames, duplicates and exclusions.
#include "core/browser/ElementReference.h"
#include "core/browser/Navigation.h"
#include "core/browser/SpiderItem.h"
#include "core/engine/ResponseError.h"
#include "core/engine/ResponsesItem.h"
#include "base/Text.h"
#include "tests/support/EngineOnPage.h"
#include "tests/support/ItemRoundTrip.h"
#include "tests/support/PropertyTableDefaults.h"
#include "tests/support/TestLabels.h"

#include <gtest/gtest.h>

using namespace ostrel;
using namespace ostrel::test;

namespace {

// Every value away from its default, so that a value lost on the way shows.
void setAll(SpiderItem& spider)
{
    spider.setBrowseLinks(false);
    spider.setClickButtons(false);
    spider.setCaptureResponses(true);
    spider.setRandomPopulate(false);
    // This mode has the value 0 while a new item holds 1, as the schema test below relies on.
    spider.setNavigationMode(SpiderItem::MODE_REQUEST);
    spider.setTargetType(SpiderItem::TARGET_NAMED_FRAME);
    spider.setTargetFrame(L"main");
    spider.setLoopAutomatically(false);
    // The patterns are stored as typed: the backslash and the variable in braces must come back
    // unexpanded.
    spider.getExclusions() = { L"logout", L"\\.pdf$", L"${skip}" };
    spider.setRandomWalk(true);
    // The value 2 differs both from the default 1 and from the 0 that old schemas load, so the
    // three outcomes can be told apart.
    spider.setFilterDuplicateLinks(2);
    spider.setClosePopups(true);
}

} // namespace

// Sends one fully changed item through each archive form and compares the loaded values one by
// one.
TEST(SpiderItem, StoresEveryPropertyAndTheExclusionsInBothForms)
{
    for (const ArchiveForm form : BOTH_FORMS) {
        SCOPED_TRACE(formName(form));
        SpiderItem spider;
        setAll(spider);
        // The item is loaded into a document of its own, declared before the loaded item so that
        // it is destroyed after it.
        TestDocument into;
        const auto back = storeAndLoad<SpiderItem>(form, spider, into);
        ASSERT_NE(back, nullptr);
        EXPECT_FALSE(back->getBrowseLinks());
        EXPECT_FALSE(back->getClickButtons());
        EXPECT_TRUE(back->getCaptureResponses());
        EXPECT_FALSE(back->getRandomPopulate());
        EXPECT_EQ(back->getNavigationMode(), SpiderItem::MODE_REQUEST);
        EXPECT_EQ(back->getTargetType(), SpiderItem::TARGET_NAMED_FRAME);
        EXPECT_EQ(back->getTargetFrame(), L"main");
        EXPECT_FALSE(back->getLoopAutomatically());
        EXPECT_EQ(back->getExclusions(), (std::vector<std::wstring> { L"logout", L"\\.pdf$", L"${skip}" }));
        EXPECT_TRUE(back->getRandomWalk());
        EXPECT_EQ(back->getFilterDuplicateLinks(), 2);
        EXPECT_TRUE(back->getClosePopups());
        EXPECT_TRUE(back->getPlan().empty()) << "the plan is never stored";
        EXPECT_EQ(back->getState(), SpiderItem::IDLE);
    }
}

// Stores the same fully changed item at each schema from 1 to 7. A value the schema holds comes
// back as set; one it lacks comes back as the default, except for the duplicate filter.
TEST(SpiderItem, OlderSchemasLoadWhatTheyHeldAndKeepTheRestAtTheirDefaults)
{
    struct Case {
        std::uint32_t schema;
        bool firstSeven; // browseLinks .. targetFrame
        bool loop;
        std::size_t exclusions;
        bool randomWalk;
        std::int32_t filterDuplicates; // as loaded
        bool closePopups;
    };
    // Reading down the rows shows what each schema added: 2 the first seven values, 3 the loop
    // flag, 4 the exclusions, 5 the random walk, 6 the filter and 7 the closing of popups.
    const Case cases[] = {
        { 1, false, true, 0, false, 0, false }, // none of the spider's own values; no filter
        { 2, true, true, 0, false, 0, false },
        { 3, true, false, 0, false, 0, false },
        { 4, true, false, 3, false, 0, false },
        { 5, true, false, 3, true, 0, false }, // before the filter was stored: 0, not the default 1
        { 6, true, false, 3, true, 2, false },
        { 7, true, false, 3, true, 2, true },
    };
    for (const ArchiveForm form : BOTH_FORMS) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(formName(form)) + " schema " + std::to_string(c.schema));
            SpiderItem spider;
            setAll(spider);
            TestDocument into;
            const auto back = storeAndLoad<SpiderItem>(form, spider, into, storedAtSchema("SpiderItem", c.schema));
            ASSERT_NE(back, nullptr);
            // The condition is inverted because the changed value is false and the default true:
            // at schema 1 the default true remains, from 2 on the stored false is loaded.
            EXPECT_EQ(back->getBrowseLinks(), !c.firstSeven);
            EXPECT_EQ(back->getCaptureResponses(), c.firstSeven);
            // Here 0 is the stored request mode and 1 the default.
            EXPECT_EQ(back->getNavigationMode(), c.firstSeven ? 0 : 1);
            EXPECT_EQ(back->getTargetFrame(), c.firstSeven ? L"main" : L"");
            EXPECT_EQ(back->getLoopAutomatically(), c.loop);
            EXPECT_EQ(back->getExclusions().size(), c.exclusions);
            EXPECT_EQ(back->getRandomWalk(), c.randomWalk);
            EXPECT_EQ(back->getFilterDuplicateLinks(), c.filterDuplicates);
            EXPECT_EQ(back->getClosePopups(), c.closePopups);
        }
    }
}

TEST(SpiderItem, NewItemsHoldTheTableDefaultsAndRegisterEveryProperty)
{
    expectDefaultsOfNewObject<SpiderItem>("SpiderItem");
    SpiderItem spider;
    // The exclusions are not in this list; they are a list of patterns reached through
    // getExclusions.
    for (const wchar_t* name :
        { L"browseLinks", L"clickButtons", L"captureResponses", L"randomPopulate", L"navigationMode", L"targetType",
            L"targetFrame", L"loopAutomatically", L"randomWalk", L"filterDuplicateLinks", L"closePopups" })
        EXPECT_EQ(SpiderItem::getProperties(SpiderItem::s_runtimeClass).count(name), 1u) << toUtf8(name);
    EXPECT_TRUE(spider.setProperty(L"targetFrame", L"side"));
    EXPECT_EQ(spider.getTargetFrame(), L"side");
}

namespace {

// A spider in a document whose browser shows a fixture page.
class SpiderPlan : public ::testing::Test, protected BoundEngine {
protected:
    void show(const std::string& page) { load(fixturePage("spider/" + page)); }

    // One line per planned action, in execution order (the plan's last action first).
    std::vector<std::string> planned()
    {
        std::vector<std::string> lines;
        for (auto action = spider.getPlan().rbegin(); action != spider.getPlan().rend(); ++action) {
            // An action that is no navigation gets a line of its own instead of being skipped, so
            // an unexpected kind of action makes the comparison fail.
            auto* navigation = dynamic_cast<Navigation*>(action->get());
            if (!navigation) {
                lines.push_back(std::string("? ") + (*action)->getRuntimeClass().name);
                continue;
            }
            const auto reference = navigation->getSelectedReference();
            // For a script reference the value is an expression that yields the button, so adding
            // ".name" and evaluating it in the page proves that the address works. The result
            // arrives as JSON text and has to be parsed. For a link the value is its text, and the
            // index tells links with equal text apart.
            const bool script = reference->isType(ElementReference::REFERENCE_TYPE_SCRIPT);
            // A button's address is checked by what it yields in the top window: the named button.
            const std::string what = script
                ? "click "
                    + nlohmann::json::parse(engine.evaluate({}, navigation->getValue() + L".name")).get<std::string>()
                : "link " + toUtf8(navigation->getValue()) + " #" + std::to_string(navigation->getIndex());
            // The expected lists contain no such ending, so each planned action must be set to
            // wait for its page.
            lines.push_back(what + (navigation->getWaitForPageToLoad() ? "" : " (no wait)"));
        }
        return lines;
    }
    // Warnings are errors attached to the spider's responses. Other kinds of children are passed
    // over, and the order is kept.
    std::vector<std::wstring> warnings()
    {
        std::vector<std::wstring> result;
        for (const auto& child : spider.getResponses()->getSubItems())
            if (auto* error = dynamic_cast<ResponseError*>(child.get()))
                result.push_back(error->getDescription());
        return result;
    }

    // The document belongs to the base class, so it exists before the spider is built and is
    // destroyed after it.
    SpiderItem spider { &document };
};

} // namespace

OSTREL_TEST_LABEL(SpiderPlan, browser);

TEST_F(SpiderPlan, PlansLinksThenButtonsPerDocumentAndLeavesOutDuplicatesMailAndExclusions)
{
    show("index.html");
    spider.getExclusions() = { L"private/", L"^https?://(?!127\\.0\\.0\\.1[:/])", L"^file:" };
    spider.buildPlan();
    EXPECT_TRUE(warnings().empty());
    // The lines are in execution order, the reverse of the stored one. The plan holds Alpha, Beta
    // page, Missing and then the button, so the button runs first and the first link last.
    EXPECT_EQ(planned(),
        (std::vector<std::string> { "click idle", "link Missing #0", "link Beta page #0", "link Alpha #0" }));

    // Without the filter the second link to the same address is planned too; without buttons
    // only links.
    spider.clearPlan();
    // With the filter at 0 the second link to Alpha's address appears between Missing and Beta
    // page. Its index is 0 because its text, "Alpha again", occurs once.
    spider.setFilterDuplicateLinks(0);
    spider.setClickButtons(false);
    spider.buildPlan();
    EXPECT_EQ(planned(),
        (std::vector<std::string> { "link Missing #0", "link Alpha again #0", "link Beta page #0", "link Alpha #0" }));
}

TEST_F(SpiderPlan, ReachesIntoFramesWithAddressesFromTheTopWindowAndCountsEqualLinkTexts)
{
    show("framed.html");
    // The inner frame may arrive later than the page around it. The plan is built only when both
    // frames are known; otherwise the inner link and button could be missing.
    ASSERT_TRUE(pumpUntil([&] { return engine.getFrames().size() == 2; }));
    spider.buildPlan();
    // The inner frame's "Alpha" is the second of that text on the page.
    EXPECT_EQ(planned(), (std::vector<std::string> { "click press", "link Alpha #1", "click go", "link Alpha #0" }));

    // Only the named frame, its addresses still taken from the top window.
    spider.clearPlan();
    spider.setTargetType(SpiderItem::TARGET_NAMED_FRAME);
    spider.setTargetFrame(L"inner");
    spider.buildPlan();
    // The index stays 1 although the outer "Alpha" is not planned now: equal texts are counted
    // over the whole page and not over the chosen frame.
    EXPECT_EQ(planned(), (std::vector<std::string> { "click press", "link Alpha #1" }));

    spider.clearPlan();
    // The target type is still the named frame from the step before, so only the name changes. A
    // frame that cannot be found gives an empty plan and a warning, not a fallback to the whole
    // page.
    spider.setTargetFrame(L"nowhere");
    spider.buildPlan();
    EXPECT_TRUE(spider.getPlan().empty());
    // The list is compared as a whole, so the two successful plans before must not have left a
    // warning.
    EXPECT_EQ(warnings(),
        (std::vector<std::wstring> { L"Unable to find specified frame for Spidering: nowhere.  Spider operation "
                                     L"ignored." }));
}

TEST_F(SpiderPlan, AnEmptyOrBadExclusionWarnsOrLeavesEverythingOut)
{
    show("index.html");
    document.defineVariable(L"nothing", L"");
    // The two patterns fail in different ways: the first cannot be compiled and is reported, the
    // second is valid after its variable is expanded and rules out each link and button.
    spider.getExclusions() = { L"(unclosed", L"${nothing}" };
    spider.buildPlan();
    EXPECT_TRUE(spider.getPlan().empty()) << "a pattern expanding to nothing matches every text";
    const auto found = warnings();
    // At least one warning is required but their number is left open; the check is fatal because
    // the next line reads the first one.
    ASSERT_FALSE(found.empty());
    // Only the start of the message is compared. The pattern is quoted in it, and the error text
    // that follows is not checked.
    EXPECT_TRUE(found.front().starts_with(L"Unable to execute regular expression \"(unclosed\" due to error:  "))
        << toUtf8(found.front());
}
