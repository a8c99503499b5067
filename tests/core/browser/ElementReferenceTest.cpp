// Element references: the filter, the kinds made by type number and from recorded events, their
// stored form, the searches over element tables, and each kind finding elements of a real page
// (frames included) together with the expressions generated for live elements.
#include "core/browser/BrowseEvent.h"
#include "core/browser/BrowseEventCapture.h"
#include "core/browser/FrameDocumentFinder.h"
#include "core/browser/JavascriptReference.h"
#include "core/browser/NameOrIdReference.h"
#include "core/browser/VisibleTextReference.h"
#include "base/Text.h"
#include "tests/support/EngineOnPage.h"
#include "tests/support/ItemRoundTrip.h"
#include "tests/support/TestLabels.h"

#include <gtest/gtest.h>

using namespace ostrel;
using namespace ostrel::test;
using nlohmann::json;

namespace {

// Tests element references in two layers. The first needs no browser: rows of PageElement are
// built by hand or parsed from JSON, and filters, captures and searches run on them directly. The
// second loads a fixture page into a real engine, where references are resolved to live elements
// and expressions generated from live elements are resolved back. In both, a found element is a
// position within one document of an ordered list, the top document first and its frames after it,
// and a reference's index counts matches along that order.
PageElement element(std::wstring tag, std::wstring text, std::int32_t last = 0)
{
    PageElement result;
    result.tag = std::move(tag);
    result.text = std::move(text);
    result.last = last;
    return result;
}

} // namespace

TEST(ElementFilter, AdmitsItsKindOfElementOnly)
{
    struct Case {
        const wchar_t* filter;
        const wchar_t* tag;
        const wchar_t* type;
        bool admitted;
    };
    // An INPUT is judged by its type as well as its tag: type image passes both Buttons and
    // Images, submit passes Buttons alone, and text passes neither. A filter name that is not
    // known admits everything, as All and the empty name do.
    const Case cases[] = {
        { L"Links", L"A", L"", true },
        { L"Links", L"a", L"", false }, // tags compare exactly
        { L"Buttons", L"BUTTON", L"", true },
        { L"Buttons", L"INPUT", L"submit", true },
        { L"Buttons", L"INPUT", L"image", true },
        { L"Buttons", L"INPUT", L"text", false },
        { L"Images", L"IMG", L"", true },
        { L"Images", L"INPUT", L"image", true },
        { L"Images", L"INPUT", L"submit", false },
        { L"All", L"DIV", L"", true },
        { L"", L"DIV", L"", true }, // the filter of a new reference
        { L"Unknown", L"DIV", L"", true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(toUtf8(std::wstring(c.filter) + L" " + c.tag + L" " + c.type));
        PageElement candidate = element(c.tag, L"");
        candidate.type = c.type;
        EXPECT_EQ(ElementFilter(c.filter).matches(candidate), c.admitted);
    }
}

TEST(ElementReference, FromTypeMakesTheThreeKindsOnly)
{
    EXPECT_EQ(ElementReference::fromType(0)->getRuntimeClass().name, "VisibleTextReference");
    EXPECT_EQ(ElementReference::fromType(1)->getRuntimeClass().name, "NameOrIdReference");
    EXPECT_EQ(ElementReference::fromType(2)->getRuntimeClass().name, "JavascriptReference");
    // An unknown number gives a null pointer and no exception, so code that takes the number from
    // outside must check the result.
    for (const int type : { 3, 4, -1, 99 })
        EXPECT_EQ(ElementReference::fromType(type), nullptr) << type;
    const auto fresh = ElementReference::fromType(0);
    EXPECT_EQ(fresh->getFilter()->getType(), L"");
    EXPECT_EQ(fresh->getIndex(), 0);
}

TEST(ElementReference, StoresValueFilterAndIndexAndReadsSchemaOneWithIndexZero)
{
    for (const ArchiveForm form : BOTH_FORMS) {
        SCOPED_TRACE(formName(form));
        for (const int type : { 0, 1, 2 }) {
            const auto reference = ElementReference::fromType(type);
            // The angle brackets and the ampersand would break a text form that did not escape
            // them.
            reference->setValue(L"Log <in> & out");
            reference->setFilter(std::make_shared<ElementFilter>(L"Buttons"));
            reference->setIndex(3);
            const std::string name = reference->getRuntimeClass().name;
            SCOPED_TRACE(name);
            TestDocument into;
            const auto back = storeAndLoad<ElementReference>(form, *reference, into);
            ASSERT_NE(back, nullptr);
            EXPECT_EQ(back->getType(), type);
            EXPECT_EQ(back->getValue(), L"Log <in> & out");
            EXPECT_EQ(back->getFilter()->getType(), L"Buttons");
            EXPECT_EQ(back->getIndex(), 3);

            // Writes the same reference as schema 1, which has no index. The 3 set above is
            // therefore lost and the loader must supply 0, while the value still survives.
            const StoredForm old = storedAtSchema(name, 1);
            const auto older = storeAndLoad<ElementReference>(form, *reference, into, old);
            ASSERT_NE(older, nullptr);
            EXPECT_EQ(older->getValue(), L"Log <in> & out");
            EXPECT_EQ(older->getIndex(), 0);
        }
    }
}

TEST(ElementReference, CapturesFromABrowseEventWhatTheEventOffers)
{
    struct Case {
        const char* label;
        BrowseEvent event;
        const wchar_t* text; // nullptr: no visible-text reference
        const wchar_t* textFilter;
        const wchar_t* nameOrId;
        const wchar_t* nameFilter;
    };
    auto event = [](std::wstring tag, std::wstring type, std::wstring innerText, std::wstring value, std::wstring src,
                     std::wstring id, std::wstring name) {
        BrowseEvent result;
        result.tag = std::move(tag);
        result.type = std::move(type);
        result.innerText = std::move(innerText);
        result.value = std::move(value);
        result.src = std::move(src);
        result.id = std::move(id);
        result.name = std::move(name);
        return result;
    };
    const Case cases[] = {
        { "link", event(L"A", L"", L"Home", L"", L"", L"home", L""), L"Home", L"Links", L"home", L"Links" },
        { "image", event(L"IMG", L"", L"", L"", L"http://h/img/ok.gif", L"", L""), L"ok.gif", L"Images", nullptr,
            nullptr },
        { "submit", event(L"INPUT", L"submit", L"", L"Send", L"", L"", L"go"), L"Send", L"Buttons", L"go", L"Buttons" },
        { "text input", event(L"INPUT", L"text", L"", L"typed", L"", L"", L"q"), nullptr, nullptr, L"q", L"All" },
        { "name without id", event(L"DIV", L"", L"", L"", L"", L"", L"n"), nullptr, nullptr, L"n", L"All" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const auto text = VisibleTextReference::capture(c.event);
        // Compares presence first and stops the test on a mismatch, so the block below never reads
        // an expected text that is null.
        ASSERT_EQ(text != nullptr, c.text != nullptr);
        if (text) {
            EXPECT_EQ(text->getValue(), c.text);
            EXPECT_EQ(text->getFilter()->getType(), c.textFilter);
            EXPECT_EQ(text->getIndex(), 0);
        }
        const auto nameOrId = NameOrIdReference::capture(c.event);
        ASSERT_EQ(nameOrId != nullptr, c.nameOrId != nullptr);
        if (nameOrId) {
            EXPECT_EQ(nameOrId->getValue(), c.nameOrId);
            EXPECT_EQ(nameOrId->getFilter()->getType(), c.nameFilter);
        }
    }
    // An event without a recorded expression offers nothing to a script reference, so capture
    // returns null.
    BrowseEvent withScript;
    EXPECT_EQ(JavascriptReference::capture(withScript), nullptr);
    withScript.javascriptReference = L"document.body";
    EXPECT_EQ(JavascriptReference::capture(withScript)->getValue(), L"document.body");
}

TEST(VisibleTextReference, TakesTheInnermostMatchThatPassesTheFilterAndWholeRegexMatches)
{
    // <a>Go<b>Go</b></a> <div>Login</div>, then a frame with <span>Go</span>.
    PageElementTable table(2);
    // The third argument is the position of the last row inside the element. The link at 0 reaches
    // to 1 and so contains the B, while the DIV at 2 ends at itself. A search needs these ranges
    // to tell an inner match from the element around it.
    table[0].elements = { element(L"A", L"Go", 1), element(L"B", L"Go", 1), element(L"DIV", L"Login", 2) };
    table[1].elements = { element(L"SPAN", L"Go", 0) };
    struct Case {
        const wchar_t* filter;
        const wchar_t* text;
        bool regex;
        int index;
        std::optional<std::pair<std::size_t, std::int32_t>> found;
    };
    // Under All the B wins over the link around it, but under Links the B is not admitted and the
    // link itself is found. Index 2 under All lands in the second table because the first one
    // accounts for two matches, and the count is not reset between tables. Index 1 under Links
    // finds nothing, as the SPAN in the frame is no link.
    const Case cases[] = {
        { L"All", L"Go", false, 0, std::pair<std::size_t, std::int32_t> { 0, 1 } }, // the B inside the link
        { L"Links", L"Go", false, 0, std::pair<std::size_t, std::int32_t> { 0, 0 } },
        { L"Links", L"Go", false, 1, std::nullopt },
        { L"All", L"Go", false, 2, std::pair<std::size_t, std::int32_t> { 1, 0 } }, // counts into the frame
        { L"All", L"Log", true, 0, std::nullopt }, // the whole text must match
        { L"All", L"Log.*", true, 0, std::pair<std::size_t, std::int32_t> { 0, 2 } },
        { L"All", L"go", false, 0, std::nullopt },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(toUtf8(std::wstring(c.filter) + L" " + c.text + L" " + std::to_wstring(c.index)));
        VisibleTextReference reference;
        reference.setFilter(std::make_shared<ElementFilter>(c.filter));
        reference.setIndex(c.index);
        reference.setUseRegex(c.regex);
        EXPECT_EQ(reference.search(table, c.text), c.found);
    }
}

TEST(VisibleTextReference, MatchesValueTitleAltAndImageFileNames)
{
    VisibleTextReference reference;
    PageElementTable table(1);
    PageElement input = element(L"INPUT", L"");
    // The spaces must be trimmed before comparing, or the search for Send would miss this row.
    input.value = L"  Send ";
    PageElement image = element(L"IMG", L"");
    image.src = L"http://h/img/ok.gif";
    PageElement titled = element(L"SPAN", L"");
    titled.title = L"Help";
    PageElement div = element(L"DIV", L"");
    // Placed ahead of the image on purpose: if src counted for a DIV, the search for ok.gif would
    // stop at position 0 and not at 2.
    div.src = L"ok.gif"; // src counts for images and inputs only
    table[0].elements = { div, input, image, titled };
    // Each row ends at itself, so none contains another and the innermost rule plays no part here.
    for (std::int32_t i = 0; i < 4; ++i)
        table[0].elements[static_cast<std::size_t>(i)].last = i;
    EXPECT_EQ(reference.search(table, L"Send"), (std::pair<std::size_t, std::int32_t> { 0, 1 }));
    EXPECT_EQ(reference.search(table, L"ok.gif"), (std::pair<std::size_t, std::int32_t> { 0, 2 }));
    EXPECT_EQ(reference.search(table, L"Help"), (std::pair<std::size_t, std::int32_t> { 0, 3 }));
}

TEST(PageElements, RepairsRowsAndRangesFromThePage)
{
    // A row is ten fields, with the tag first, the type ninth and the position of its last inner
    // row at the end.
    const auto rows
        = parsePageElements(R"([["A","i","n","t","v","ti","al","s","ty",7],[1,2],["P","","","","","","","","",-5],
        ["DIV","","","","","","","","",1]])");
    // The malformed second row keeps its place, because dropping it would shift the positions of
    // the rows after it. Range ends are forced between the row itself and the last row: 7 becomes
    // 3, -5 in row 2 becomes 2, and 1 in row 3 becomes 3.
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0].tag, L"A");
    EXPECT_EQ(rows[0].type, L"ty");
    EXPECT_EQ(rows[0].last, 3); // clamped to the list
    EXPECT_EQ(rows[1].tag, L""); // a row of the wrong shape reads as an empty element
    EXPECT_EQ(rows[2].last, 2); // never before itself
    EXPECT_EQ(rows[3].last, 3);
    EXPECT_TRUE(parsePageElements("not json").empty());
}

TEST(PageElements, TakesAFramesSearchAnswerOnlyInItsShapeAndWithinWhatWasWanted)
{
    struct Case {
        const char* answer;
        std::int32_t wanted;
        bool read;
        std::int32_t passed;
        std::optional<std::int32_t> position;
    };
    // An answer holds the number of matches passed over, the position found or -1, and a list of
    // texts. The position counts only when the passed number reaches the wanted one: with 2
    // wanted, [2,7] gives 7 but [1,7] gives none. The number is clamped to 0 up to wanted, so 5
    // reads as 2 and -3 as 0. A missing list or a count in quotes rejects the whole answer.
    const Case cases[] = {
        { R"([2,7,["A x","A y"]])", 2, true, 2, 7 },
        { R"([1,-1,[]])", 2, true, 1, std::nullopt }, // one match here, the search goes on
        { R"([5,7,[]])", 2, true, 2, 7 }, // more passed over than wanted: clamped
        { R"([1,7,[]])", 2, true, 1, std::nullopt }, // a position before the wanted match
        { R"([-3,7,[]])", 0, true, 0, 7 },
        { R"([0,7])", 0, false, 0, std::nullopt },
        { R"(["0",7,[]])", 0, false, 0, std::nullopt },
        { "null", 0, false, 0, std::nullopt },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        const auto answer = parseFrameSearchAnswer(c.answer, c.wanted);
        ASSERT_EQ(answer.has_value(), c.read);
        if (answer) {
            EXPECT_EQ(answer->passed, c.passed);
            EXPECT_EQ(answer->position, c.position);
        }
    }
    // An entry that is not a string is dropped alone; the texts around it stay, in order.
    EXPECT_EQ(
        parseFrameSearchAnswer(R"([2,7,["A x",3,"A y"]])", 2)->skipped, (std::vector<std::wstring> { L"A x", L"A y" }));
}

namespace {

// The references fixture in an engine of the shared browser.
class ElementPage : public ::testing::Test, protected BoundEngine {
protected:
    // gtest constructs the fixture anew for each test, so the page is loaded before each test body
    // runs.
    ElementPage() { load(fixturePage("references.html")); }

    // "TAG:value-or-id-or-text" of the element.
    std::string describe(const std::optional<ElementHandle>& element)
    {
        if (!element)
            return "(none)";
        // The first of value, id and inner text that is not empty names the element: a button
        // without a value shows its id, and a B without an id shows its text. The value is not
        // trimmed, so padded keeps its spaces. The engine answers in JSON, hence the parse.
        return json::parse(
            engine.callOnElement(*element,
                L"function() { return this.tagName + ':' + (this.value || this.id || this.innerText); }", "[]"))
            .get<std::string>();
    }
    // Builds a reference the way a stored one would be set up and resolves it on the loaded page.
    // The type must be 0, 1 or 2, since fromType returns null for others and the result is used
    // unchecked.
    std::optional<ElementHandle> find(
        int type, const std::wstring& value, const std::wstring& filter = L"", int index = 0, bool regex = false)
    {
        const auto reference = ElementReference::fromType(type);
        reference->setValue(value);
        reference->setFilter(std::make_shared<ElementFilter>(filter));
        reference->setIndex(index);
        reference->setUseRegex(regex);
        return reference->findElement(engine);
    }
};

} // namespace

OSTREL_TEST_LABEL(ElementPage, browser);

TEST_F(ElementPage, EachKindFindsItsElementAcrossFrames)
{
    struct Case {
        int type;
        const wchar_t* value;
        const wchar_t* filter;
        int index;
        bool regex;
        const char* found;
    };
    // The name q occurs three times in the top document, so index 3 is the first one in a frame
    // and index 4 runs out. A negative index finds nothing. A script that throws or yields
    // something other than an element counts as not found and does not fail the search.
    const Case cases[] = {
        { 1, L" q ", L"", 0, false, "INPUT:first" }, // the value is trimmed
        { 1, L"q", L"", 1, false, "INPUT:second" }, { 1, L"q", L"", 2, false, "INPUT:third" },
        { 1, L"q", L"", 3, false, "INPUT:framed" }, // frames come after the whole top document
        { 1, L"q", L"", 4, false, "(none)" }, { 1, L"login-button", L"", 0, false, "BUTTON:login-button" },
        { 0, L"Go", L"All", 0, false, "B:Go" }, { 0, L"Go", L"Links", 0, false, "A:go" },
        { 0, L"ok.gif", L"Images", 0, false, "IMG:(img)" }, { 0, L"Send", L"Buttons", 0, false, "INPUT:Send" },
        { 0, L"Log", L"", 0, true, "(none)" }, { 0, L"Log.*", L"Buttons", 0, true, "BUTTON:login-button" },
        { 0, L"Framed", L"", 0, false, "P:in-frame" },
        // The count of visible-text matches runs on from the top document into the frames.
        { 0, L"Twice", L"Links", 0, false, "A:top-twice" }, { 0, L"Twice", L"Links", 1, false, "A:framed-twice" },
        { 0, L"Twice", L"Links", 2, false, "(none)" }, { 1, L"q", L"", -1, false, "(none)" },
        // Title, alt, value (trimmed) and the file name of an image input's src.
        { 0, L"Help me", L"", 0, false, "SPAN:help" }, { 0, L"Logo", L"Images", 0, false, "IMG:(img)" },
        { 0, L"go.png", L"Buttons", 0, false, "INPUT:imgbtn" }, { 0, L"padded", L"", 0, false, "INPUT:  padded  " },
        { 0, L"Spaced", L"", 0, false, "(none)" }, // a no-break space is text, not trimmed white space
        { 2, L"document.getElementById('go');", L"", 0, false, "A:go" },
        { 2, L"document.login.q", L"", 0, false, "INPUT:second" },
        { 2, L"main.document.getElementById('in-frame')", L"", 0, false, "P:in-frame" },
        { 2, L"document.title", L"", 0, false, "(none)" }, // no element
        { 2, L"missing.thing", L"", 0, false, "(none)" }, // throws inside the page
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(toUtf8(std::to_wstring(c.type) + L" " + c.value + L" " + std::to_wstring(c.index)));
        std::string found = describe(find(c.type, c.value, c.filter, c.index, c.regex));
        if (found.starts_with("IMG:"))
            found = "IMG:(img)"; // an image has no value, id or text of its own
        EXPECT_EQ(found, c.found);
    }
}

TEST_F(ElementPage, GeneratedExpressionsFindTheSameElementAgain)
{
    struct Case {
        const wchar_t* locate; // how the test reaches the element
        const wchar_t* frame; // its frame's name; empty for the top document
        const char* expression;
    };
    // The expected form depends on what identifies the element: an id first, with its quote
    // escaped, then a form's name, then a position. The TITLE comes out as document.all[2], after
    // HTML at 0 and HEAD at 1. Elements in frames get a prefix that starts from the top document,
    // by the frame's name or, without one, by its index from zero.
    const Case cases[] = {
        { L"document.getElementById('go')", L"", "document.getElementById('go');" },
        { L"document.getElementById(\"it's\")", L"", "document.getElementById('it\\'s');" },
        { L"document.forms[0].q", L"", "document.login.q" },
        { L"document.forms[2].q", L"", "document.forms[2].q" },
        { L"document.forms[1]", L"", "document.forms[1]" },
        { L"document.body.getElementsByTagName('DIV')[2]", L"", "document.body.getElementsByTagName('DIV')[2]" },
        { L"document.head.getElementsByTagName('TITLE')[0]", L"", "document.all[2]" },
        { L"document.getElementById('in-frame')", L"main", "main.document.getElementById('in-frame');" },
        { L"document.body.getElementsByTagName('P')[0]", L"(unnamed)",
            "frames[1].document.body.getElementsByTagName('P')[0]" },
    };
    const FrameTree frames = engine.getFrames();
    for (const Case& c : cases) {
        SCOPED_TRACE(toUtf8(c.locate));
        // The top document comes first in the tree and is the default; the unnamed frame is the
        // last one.
        FrameId frame = frames.front().id;
        if (std::wstring(c.frame) == L"(unnamed)")
            frame = frames.back().id;
        else if (*c.frame)
            for (const FrameInfo& info : frames)
                if (info.name == c.frame)
                    frame = info.id;
        const auto target = engine.evaluateElement(frame, c.locate);
        ASSERT_TRUE(target.has_value());
        const std::wstring expression = JavascriptReference::capture(engine, *target);
        EXPECT_EQ(toUtf8(expression), c.expression);
        // No frame is passed here, although the target may live in one. The expression alone must
        // lead there, which is why it carries the frame prefix.
        JavascriptReference reference;
        reference.setValue(expression);
        EXPECT_EQ(describe(reference.findElement(engine)), describe(target));
    }
}

TEST_F(ElementPage, BrowseEventOfALiveElementRecordsItAndItsParent)
{
    // The empty frame id means the top document. The first child of the link is the B, which has
    // no id of its own.
    const auto bold = engine.evaluateElement({}, L"document.getElementById('go').firstChild");
    ASSERT_TRUE(bold.has_value());
    const auto event = captureBrowseEvent(engine, *bold, L"click");
    EXPECT_EQ(event->tag, L"B");
    EXPECT_EQ(event->innerText, L"Go");
    EXPECT_EQ(event->eventType, L"click");
    // Without an id of its own, the element is reached through its parent, which has one, and then
    // by tag name and position inside it.
    EXPECT_EQ(event->javascriptReference, L"document.getElementById('go').getElementsByTagName('B')[0]");
    ASSERT_NE(event->parent, nullptr);
    EXPECT_EQ(event->parent->tag, L"A");
    EXPECT_EQ(event->parent->id, L"go");
    // Only one parent is recorded; the chain ends there although the link has ancestors in the
    // page.
    EXPECT_EQ(event->parent->parent, nullptr);
    EXPECT_EQ(describe(VisibleTextReference::capture(*event)->findElement(engine)), "B:Go");
    EXPECT_EQ(describe(JavascriptReference::capture(*event)->findElement(engine)), "B:Go");

    const auto submit = engine.evaluateElement({}, L"document.login.elements[1]");
    ASSERT_TRUE(submit.has_value());
    const auto button = captureBrowseEvent(engine, *submit, L"click");
    EXPECT_TRUE(button->isButton());
    const auto text = VisibleTextReference::capture(*button);
    ASSERT_NE(text, nullptr);
    // The recorded filter comes from the kind of element, so replaying looks for the text Send
    // among buttons only.
    EXPECT_EQ(text->getFilter()->getType(), L"Buttons");
    EXPECT_EQ(describe(text->findElement(engine)), "INPUT:Send");
}

TEST_F(ElementPage, FrameElementLeadsToItsFrameDocument)
{
    const FrameTree frames = engine.getFrames();
    // Stops the test before the fixed positions below are read: 0 is the top document, 1 and 2 are
    // its iframes in page order.
    ASSERT_EQ(frames.size(), 3u);
    const auto named = engine.evaluateElement({}, L"document.getElementsByTagName('iframe')[0]");
    const auto unnamed = engine.evaluateElement({}, L"document.getElementsByTagName('iframe')[1]");
    const auto notAFrame = engine.evaluateElement({}, L"document.body");
    ASSERT_TRUE(named && unnamed && notAFrame);
    EXPECT_EQ(findFrameDocument(engine, *named), frames[1].id);
    EXPECT_EQ(frames[1].name, L"main");
    EXPECT_EQ(findFrameDocument(engine, *unnamed), frames[2].id);
    // An element that holds no frame gives an empty result, not the id of the document it belongs
    // to.
    EXPECT_EQ(findFrameDocument(engine, *notAFrame), std::nullopt);
}
