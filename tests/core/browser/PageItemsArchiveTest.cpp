// The stored forms and named properties of the page items: navigations with their references
// (from the single-reference files of old to the list), form populators and form values.
#include "core/browser/ClickItem.h"
#include "core/browser/ElementReference.h"
#include "core/browser/FormPopulator.h"
#include "core/browser/FormValue.h"
#include "core/browser/Navigation.h"
#include "base/Text.h"
#include "tests/support/ItemRoundTrip.h"

#include <gtest/gtest.h>

using namespace ostrel;
using namespace ostrel::test;

// Checks what page items keep when they are stored and loaded again, and how they compare or match
// by name. The archive tests build an item through its setters, have storeAndLoad write it and
// read it back for both archive forms, then compare the getters. For older files, storedAtSchema
// supplies the form of a given schema number, and a table of cases holds what should still be
// there after loading. The remaining tests work on items in memory: string properties, the XML
// text, form comparison and the search for a control.
TEST(Navigation, PropertiesActOnTheSelectedReference)
{
    Navigation navigation;
    EXPECT_EQ(navigation.getProperty(L"reference"), L"");
    EXPECT_EQ(navigation.getProperty(L"referenceType"), L"3");
    EXPECT_EQ(navigation.getProperty(L"index"), L"0");
    EXPECT_EQ(navigation.getProperty(L"filterType"), L"");

    // With nothing selected, setting a value also creates the reference that holds it, of type 0
    // and with the filter Links.
    EXPECT_TRUE(navigation.setProperty(L"reference", L"Home"));
    ASSERT_EQ(navigation.getReferences().size(), 1u);
    EXPECT_EQ(navigation.getProperty(L"referenceType"), L"0");
    EXPECT_EQ(navigation.getProperty(L"filterType"), L"Links");
    EXPECT_TRUE(navigation.setProperty(L"reference", L"Away"));
    EXPECT_EQ(navigation.getReferences().size(), 1u) << "a second value changes the same reference";
    EXPECT_EQ(navigation.getValue(), L"Away");

    // Type 1 has no reference yet, so choosing it and giving a value puts a second one beside
    // Away. The index 2 belongs to that reference, which is why it is still 2 after type 1 is
    // chosen once more.
    EXPECT_TRUE(navigation.setProperty(L"referenceType", L"1"));
    EXPECT_TRUE(navigation.setProperty(L"reference", L"q"));
    EXPECT_TRUE(navigation.setProperty(L"index", L"2"));
    EXPECT_TRUE(navigation.setProperty(L"referenceType", L"1"));
    EXPECT_EQ(navigation.getReferences().size(), 2u) << "an existing name-or-id reference is selected again";
    EXPECT_EQ(navigation.getProperty(L"index"), L"2");
    // Type 4 is out of range, and x and many are no numbers. A refused value returns false and
    // leaves the selection alone, so type 1 and q are still read afterwards.
    EXPECT_FALSE(navigation.setProperty(L"referenceType", L"4"));
    EXPECT_FALSE(navigation.setProperty(L"referenceType", L"x"));
    EXPECT_FALSE(navigation.setProperty(L"index", L"many"));
    EXPECT_EQ(navigation.getReferenceType(), 1);
    EXPECT_EQ(navigation.getValue(), L"q");
}

TEST(Navigation, StoresItsReferenceListAndReadsOlderSingleReferenceFiles)
{
    for (const ArchiveForm form : BOTH_FORMS) {
        SCOPED_TRACE(formName(form));
        Navigation navigation(nullptr, L"Home", L"main");
        navigation.selectReferenceType(ElementReference::REFERENCE_TYPE_SCRIPT);
        navigation.setReferenceValue(L"document.body");
        navigation.setFilterType(L"All");
        // Goes back to the first reference, so that the selected one is not the last in the list.
        // The loaded item must then report type 0 although the script reference stands at position
        // 1.
        navigation.selectReferenceType(ElementReference::REFERENCE_TYPE_TEXT);
        navigation.setEventType(Navigation::EVENT_HOVER);
        navigation.setIsPassive(true);
        navigation.setPassiveTimeoutMs(250);
        navigation.setUseRegex(true);
        navigation.setAllowHidden(false);
        // Declared before the loaded item, so it is destroyed after it.
        TestDocument into;
        const auto back = storeAndLoad<Navigation>(form, navigation, into);
        ASSERT_NE(back, nullptr);
        ASSERT_EQ(back->getReferences().size(), 2u);
        EXPECT_EQ(back->getReferences()[0]->getValue(), L"Home");
        EXPECT_EQ(back->getReferences()[1]->getValue(), L"document.body");
        // Read from the reference itself, since getFilterType on the navigation answers for the
        // selected one, here the first.
        EXPECT_EQ(back->getReferences()[1]->getFilter()->getType(), L"All");
        EXPECT_EQ(back->getReferenceType(), 0);
        EXPECT_EQ(back->getTargetFrame(), L"main");
        EXPECT_EQ(back->getEventType(), Navigation::EVENT_HOVER);
        EXPECT_TRUE(back->getIsPassive());
        EXPECT_EQ(back->getPassiveTimeoutMs(), 250);
        EXPECT_TRUE(back->getUseRegex());
        EXPECT_FALSE(back->getAllowHidden());
    }
}

TEST(Navigation, OlderSchemasLoadTheirSingleReference)
{
    struct Case {
        std::uint32_t schema;
        int type; // the stored reference's kind
        std::size_t references; // read back
        int eventType;
        bool allowHidden;
    };
    // Every case stores hover, passive and hidden elements refused; the rows tell how much of that
    // survives. Schema 2 gives click and not passive, schema 4 keeps hover alone, and schemas 5
    // and 7 keep passive too. Even schema 7 reads hidden elements back as allowed.
    const Case cases[] = {
        { 2, 0, 1, Navigation::EVENT_CLICK, true }, // always a link-text reference, click, not passive
        { 4, 1, 1, Navigation::EVENT_HOVER, true },
        { 5, 3, 0, Navigation::EVENT_HOVER, true }, // type 3: no reference at all
        { 7, 2, 1, Navigation::EVENT_HOVER, true },
    };
    for (const ArchiveForm form : BOTH_FORMS) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(formName(form)) + " schema " + std::to_string(c.schema));
            Navigation navigation;
            // Type 3 means no reference, so nothing is selected or filled and the navigation is
            // stored with an empty list.
            if (c.type != ElementReference::REFERENCE_TYPE_NONE) {
                navigation.selectReferenceType(c.type);
                navigation.setReferenceValue(L"Go");
                navigation.setFilterType(L"Buttons");
            }
            navigation.setEventType(Navigation::EVENT_HOVER);
            navigation.setIsPassive(true);
            navigation.setAllowHidden(false);
            const StoredForm old = storedAtSchema("Navigation", c.schema);
            TestDocument into;
            const auto back = storeAndLoad<Navigation>(form, navigation, into, old);
            ASSERT_NE(back, nullptr);
            ASSERT_EQ(back->getReferences().size(), c.references);
            if (c.references) {
                EXPECT_EQ(back->getValue(), L"Go");
                // Schema 2 does not give back the filter that was set: Buttons goes in and Links
                // comes out. Schemas 4 and 7 return both type and filter as they were.
                EXPECT_EQ(back->getReferenceType(), c.schema < 3 ? 0 : c.type);
                EXPECT_EQ(back->getFilterType(), c.schema < 3 ? L"Links" : L"Buttons");
            }
            EXPECT_EQ(back->getEventType(), c.eventType);
            EXPECT_EQ(back->getIsPassive(), c.schema >= 5);
            EXPECT_EQ(back->getAllowHidden(), c.allowHidden);
        }
    }
}

TEST(FormPopulator, StoresItsFormAndReadsOlderIndexesAndFlags)
{
    struct Case {
        std::uint32_t schema;
        const wchar_t* formIndex;
        std::int32_t actionType;
        bool ignoreHidden;
        bool useRegex;
    };
    // Each row lists what is left of clear, hidden fields not ignored and regex on. Schema 5 loses
    // the regex; schema 3 also falls back to populating and to ignoring hidden fields; schema 2
    // loses the index too, so 3 is read back as 0.
    const Case cases[] = {
        { 7, L"${i}", FormPopulator::ACTION_CLEAR, false, true },
        { 5, L"3", FormPopulator::ACTION_CLEAR, false, false }, // the index stored as an integer
        { 3, L"3", FormPopulator::ACTION_POPULATE, true, false },
        { 2, L"0", FormPopulator::ACTION_POPULATE, true, false },
    };
    for (const ArchiveForm form : BOTH_FORMS) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(formName(form)) + " schema " + std::to_string(c.schema));
            FormPopulator populator;
            populator.setFormName(L"login");
            populator.setSubmit(true);
            // A variable can be stored only where the index is text, from schema 6 on. The older
            // cases get a plain number that fits an integer.
            populator.setFormIndex(c.schema >= 6 ? L"${i}" : L"3");
            populator.setActionType(FormPopulator::ACTION_CLEAR);
            populator.setIgnoreHiddenFields(false);
            populator.setUseRegex(true);
            const StoredForm old = storedAtSchema("FormPopulator", c.schema);
            TestDocument into;
            const auto back = storeAndLoad<FormPopulator>(form, populator, into, old);
            ASSERT_NE(back, nullptr);
            EXPECT_EQ(back->getFormName(), L"login");
            EXPECT_TRUE(back->getSubmit());
            EXPECT_EQ(back->getFormIndex(), c.formIndex);
            EXPECT_EQ(back->getActionType(), c.actionType);
            EXPECT_EQ(back->getIgnoreHiddenFields(), c.ignoreHidden);
            EXPECT_EQ(back->getUseRegex(), c.useRegex);
        }
    }
    FormPopulator populator;
    populator.setFormName(L"login");
    // The index is also accepted as a number and comes out as the text 2 in the XML.
    populator.setFormIndex(2);
    populator.setSubmit(true);
    const std::wstring xml = populator.toXml();
    for (const wchar_t* element : { L"<FormName>login</FormName>", L"<FormIndex>2</FormIndex>", L"<Submit>1</Submit>" })
        EXPECT_NE(xml.find(element), std::wstring::npos) << toUtf8(element);
}

TEST(FormPopulator, SameFormByNameIndexOrFirstFieldNames)
{
    TestDocument document;
    auto make = [&](const wchar_t* name, const wchar_t* index, std::vector<const wchar_t*> fields) {
        auto populator = std::make_unique<FormPopulator>(&document);
        populator->setFormName(name);
        populator->setFormIndex(std::wstring(index));
        for (const wchar_t* field : fields)
            populator->addItem(std::make_unique<FormValue>(&document, field, L"v", false));
        return populator;
    };
    // A name settles the matter before index or fields count. The form login with index 5 and
    // field z is the same, while other is not, although its index 0 and field a agree.
    const auto named = make(L"login", L"0", { L"a" });
    EXPECT_TRUE(make(L"login", L"5", { L"z" })->isSameForm(named.get()));
    EXPECT_FALSE(make(L"other", L"0", { L"a" })->isSameForm(named.get()));
    // Without names an equal index is enough, even with no fields. If the index differs, the first
    // field names decide: a, b and c agree and the fourth, x against d, is not looked at, while a,
    // x already fails at the second. An empty list matches nothing here.
    const auto unnamed = make(L"", L"1", { L"a", L"b", L"c", L"d" });
    EXPECT_TRUE(make(L"", L"1", {})->isSameForm(unnamed.get()));
    EXPECT_TRUE(make(L"", L"2", { L"a", L"b", L"c", L"x" })->isSameForm(unnamed.get())); // three names compared
    EXPECT_FALSE(make(L"", L"2", { L"a", L"x" })->isSameForm(unnamed.get()));
    EXPECT_FALSE(make(L"", L"2", {})->isSameForm(unnamed.get()));
    EXPECT_FALSE(named->isSameForm(nullptr));
}

TEST(FormValue, StoresItsFlagsAndOlderFilesSendNoEvents)
{
    struct Case {
        std::uint32_t schema;
        std::int32_t index;
        bool matchVisibleText;
        bool sendEvents;
        bool retainFocus;
        bool useRegex;
    };
    // The value stored is the same for each row, with index 2 and visible text, focus and regex
    // on. Schema 5 loses focus and regex, schema 3 the events as well, and schema 1 also visible
    // text and the index, which falls back to 0.
    const Case cases[] = {
        { 7, 2, true, true, true, true },
        { 5, 2, true, true, false, false },
        { 3, 2, true, false, false, false }, // before schema 4 values sent no events
        { 1, 0, false, false, false, false },
    };
    for (const ArchiveForm form : BOTH_FORMS) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(formName(form)) + " schema " + std::to_string(c.schema));
            // The angle brackets have a meaning in markup, so they show that the text comes back
            // unchanged in either form.
            FormValue value(nullptr, L"user", L"al<ice>", true);
            value.setIndex(2);
            value.setMatchVisibleText(true);
            value.setRetainFocus(true);
            value.setUseRegex(true);
            const StoredForm old = storedAtSchema("FormValue", c.schema);
            TestDocument into;
            const auto back = storeAndLoad<FormValue>(form, value, into, old);
            ASSERT_NE(back, nullptr);
            EXPECT_EQ(back->getName(), L"user");
            EXPECT_EQ(back->getValue(), L"al<ice>");
            EXPECT_EQ(back->getIndex(), c.index);
            EXPECT_EQ(back->getMatchVisibleText(), c.matchVisibleText);
            EXPECT_EQ(back->getSendEvents(), c.sendEvents);
            EXPECT_EQ(back->getRetainFocus(), c.retainFocus);
            EXPECT_EQ(back->getUseRegex(), c.useRegex);
            EXPECT_FALSE(back->getAutocompleteOff()) << "not stored";
        }
    }
    // The ampersand has to be written as an entity, since a raw one would make the XML ill-formed.
    FormValue value(nullptr, L"user", L"a&b", false);
    const std::wstring xml = value.toXml();
    EXPECT_NE(xml.find(L"<Name>user</Name>"), std::wstring::npos);
    EXPECT_NE(xml.find(L"<Value>a&amp;b</Value>"), std::wstring::npos);
}

TEST(FormValue, FindsTheIndexedControlByNameOrIdOrAnchoredRegex)
{
    // Each pair is a control's name and id. findInForm answers with a position in this list.
    const std::vector<FormControl> controls
        = { { L"row3_col12", L"" }, { L"q", L"" }, { L"", L"q" }, { L"q", L"x" }, { L"row7_col1", L"" } };
    struct Case {
        const wchar_t* name;
        std::int32_t index;
        bool regex;
        std::optional<std::size_t> found;
    };
    // The index counts matches from zero, not controls. The name q matches positions 1, 2 and 3,
    // so index 2 gives 3 and index 3 gives nothing. The row pattern matches positions 0 and 4, so
    // index 1 gives 4; with regex off the same text is compared literally and matches none.
    const Case cases[] = {
        { L"q", 0, false, 1 },
        { L"q", 1, false, 2 }, // the id counts when the name does not match
        { L"q", 2, false, 3 },
        { L"q", 3, false, std::nullopt },
        { L"row[0-9]+_col[0-9]+", 1, true, 4 },
        { L"ow[0-9]+_col1", 0, true, std::nullopt }, // anchored at both ends
        { L"row[0-9]+_col[0-9]+", 0, false, std::nullopt },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(toUtf8(c.name) + " " + std::to_string(c.index));
        FormValue value(nullptr, c.name, L"", false);
        value.setIndex(c.index);
        value.setUseRegex(c.regex);
        EXPECT_EQ(value.findInForm(controls), c.found);
    }
}

TEST(ClickItem, OlderSchemasClickWhereTheButtonWentDown)
{
    for (const ArchiveForm form : BOTH_FORMS) {
        for (const std::uint32_t schema : { 8u, 7u, 6u }) {
            SCOPED_TRACE(std::string(formName(form)) + " schema " + std::to_string(schema));
            ClickItem click;
            click.setWindowName(L"Ostrel Browser");
            click.setPosition(100, 120);
            click.setUpPosition(300, 100);
            click.setClickType(ClickItem::CLICK_RIGHT);
            click.setWaitForWindow(true);
            const StoredForm old = storedAtSchema("ClickItem", schema);
            TestDocument into;
            const auto back = storeAndLoad<ClickItem>(form, click, into, old);
            ASSERT_NE(back, nullptr);
            EXPECT_EQ(back->getWindowName(), L"Ostrel Browser");
            EXPECT_EQ(back->getClickType(), ClickItem::CLICK_RIGHT);
            // Below schema 7 the up point is not kept and the down point takes its place: (300,
            // 100) is read back as (100, 120).
            EXPECT_EQ(back->getUpXPosition(), schema >= 7 ? 300 : 100);
            EXPECT_EQ(back->getUpYPosition(), schema >= 7 ? 100 : 120);
            // The test never sets the drag flag itself. It is expected just where the up point
            // read back differs from the down point.
            EXPECT_EQ(back->getDragMouse(), schema >= 7);
            EXPECT_EQ(back->getWaitForWindow(), schema >= 8);
        }
    }
}
