/*
 * Pins what a default BrowseEvent holds, when it counts as identifiable or as a button, and the
 * exact text toString gives. A small factory makes an event and lets a lambda fill it, so a table
 * row names just the fields that decide its result. Events link to a parent through a shared
 * pointer, which is why the factory returns one.
 */
#include "core/browser/BrowseEvent.h"

#include <gtest/gtest.h>

#include <functional>

using ostrel::BrowseEvent;

namespace {
// The lambda gets a default event, so any field it leaves alone keeps its starting value.
std::shared_ptr<BrowseEvent> event(const std::function<void(BrowseEvent&)>& fill)
{
    auto result = std::make_shared<BrowseEvent>();
    fill(*result);
    return result;
}
} // namespace

TEST(BrowseEvent, StartsEmptyWithoutIndexParentOrElement)
{
    const BrowseEvent fresh;
    EXPECT_EQ(fresh.elementIndex, -1);
    EXPECT_EQ(fresh.parent, nullptr);
    EXPECT_TRUE(fresh.element.isNull());
    EXPECT_FALSE(fresh.hasOnClick || fresh.hasOnChange || fresh.hasOnMouseDown || fresh.spareFlag);
    EXPECT_FALSE(fresh.isIdentifiable());
}

TEST(BrowseEvent, IdentifiableByItsOwnTextsOrItsParents)
{
    struct Case {
        const char* label;
        std::shared_ptr<BrowseEvent> event;
        bool identifiable;
    };
    // Identifiable through its innerText; it serves below as the parent that lends this to a DIV
    // with no text of its own.
    const auto link = event([](BrowseEvent& e) {
        e.tag = L"A";
        e.innerText = L"Home";
    });
    // Each of the first six rows sets one text alone, so a true result can come from nothing else.
    // A src counts for an image tag in either case, but not for INPUT.
    const Case cases[] = {
        { "id", event([](BrowseEvent& e) { e.id = L"x"; }), true },
        { "name", event([](BrowseEvent& e) { e.name = L"x"; }), true },
        { "innerText", event([](BrowseEvent& e) { e.innerText = L"x"; }), true },
        { "title", event([](BrowseEvent& e) { e.title = L"x"; }), true },
        { "alt", event([](BrowseEvent& e) { e.alt = L"x"; }), true },
        { "value", event([](BrowseEvent& e) { e.value = L"x"; }), true },
        { "IMG with src", event([](BrowseEvent& e) { e.tag = L"IMG", e.src = L"a.gif"; }), true },
        { "img with src (XHTML)", event([](BrowseEvent& e) { e.tag = L"img", e.src = L"a.gif"; }), true },
        { "INPUT with src", event([](BrowseEvent& e) { e.tag = L"INPUT", e.src = L"a.gif"; }), false },
        { "type, class and script only", event([](BrowseEvent& e) {
             e.type = L"t", e.elementClass = L"c", e.javascriptReference = L"document.body";
         }),
            false },
        { "DIV in a link", event([&](BrowseEvent& e) { e.tag = L"DIV", e.parent = link; }), true },
        { "DIV in a bare DIV", event([](BrowseEvent& e) {
             // Parent and child carry a tag and nothing more: having a parent is not enough, the
             // parent must be identifiable itself.
             e.tag = L"DIV";
             e.parent = event([](BrowseEvent& p) { p.tag = L"DIV"; });
         }),
            false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(c.event->isIdentifiable(), c.identifiable);
    }
}

TEST(BrowseEvent, ButtonsByExactTagAndType)
{
    struct Case {
        std::wstring tag, type;
        bool button;
    };
    // Tag and type compare case-sensitively: INPUT with "submit" is a button, with "SUBMIT" it is
    // not. BUTTON needs no type, as its empty row shows.
    const Case cases[] = {
        { L"INPUT", L"submit", true },
        { L"INPUT", L"button", true },
        { L"INPUT", L"image", true },
        { L"INPUT", L"text", false },
        { L"INPUT", L"SUBMIT", false },
        { L"BUTTON", L"", true },
        { L"BUTTON", L"reset", true },
        { L"input", L"submit", false }, // tags as HTML reports them: upper case
        { L"button", L"", false },
        { L"A", L"submit", false },
    };
    for (const Case& c : cases) {
        // Copying wide characters one by one into a narrow string is enough here, because the
        // labels are plain ASCII.
        SCOPED_TRACE(std::string(c.tag.begin(), c.tag.end()) + "/" + std::string(c.type.begin(), c.type.end()));
        BrowseEvent e;
        e.tag = c.tag;
        e.type = c.type;
        EXPECT_EQ(e.isButton(), c.button);
    }
}

TEST(BrowseEvent, ToStringListsTheNonEmptyTextsInOrder)
{
    BrowseEvent click;
    click.eventType = L"click";
    click.tag = L"A";
    click.id = L"home";
    click.innerText = L"Home";
    // This and the next two fields are filled to prove that toString leaves them out.
    click.src = L"not shown";
    click.elementClass = L"not shown";
    click.javascriptReference = L"not shown";
    EXPECT_EQ(click.toString(), L"event=clicktag=A id=home innerText=Home");

    // Every listed field is set, which fixes their order. The default event after it shows that
    // event= and tag= are written even when empty, unlike the others.
    BrowseEvent full;
    full.eventType = L"mouseover";
    full.tag = L"INPUT";
    full.id = L"i";
    full.name = L"n";
    full.title = L"t";
    full.alt = L"a";
    full.type = L"submit";
    full.value = L"v";
    full.innerText = L"x";
    EXPECT_EQ(full.toString(), L"event=mouseovertag=INPUT id=i name=n title=t alt=a type=submit value=v innerText=x");
    EXPECT_EQ(BrowseEvent().toString(), L"event=tag=");

    // Copies share the parent and keep every field.
    full.parent = std::make_shared<BrowseEvent>(click);
    const BrowseEvent copy = full;
    EXPECT_EQ(copy.parent, full.parent);
    EXPECT_EQ(copy.toString(), full.toString());
}
