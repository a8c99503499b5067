// Which element references a recorded click gives its navigation, and which one replay uses: an
// image inside a link is found by the link when the link can be named, else by the image itself;
// a click the page never reported is taken from the element the view found under the mouse.
#include "core/browser/BrowseContext.h"
#include "core/browser/BrowseEvent.h"
#include "core/browser/ElementReference.h"
#include "core/browser/Navigation.h"
#include "base/Text.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace ostrel;

namespace {

// Builds click events by hand and checks which element reference a navigation takes from them.
// Each event goes into a context created without an engine, either as an element event or as a raw
// click; the navigation then captures from that context, and the selected reference and the number
// of references are compared. An event's parent is the element around it, here the link around an
// image.
std::shared_ptr<BrowseEvent> elementEvent(std::wstring tag, std::wstring id, std::wstring text, std::wstring alt = {},
    std::wstring src = {}, std::shared_ptr<BrowseEvent> parent = nullptr)
{
    auto event = std::make_shared<BrowseEvent>();
    event->tag = std::move(tag);
    event->id = std::move(id);
    event->innerText = std::move(text);
    event->alt = std::move(alt);
    event->src = std::move(src);
    event->parent = std::move(parent);
    return event;
}

} // namespace

TEST(NavigationCapture, AnImageInALinkIsFoundByTheLinkOrElseByItself)
{
    // Exactly one of the two setters is used per case, so the raw click is tested with no element
    // event beside it.
    enum class Reported { AsElementEvent, AsRawClickOnly };
    struct Case {
        const char* what;
        std::shared_ptr<BrowseEvent> event;
        Reported reported;
        std::wstring selected; // the selected reference's value
        std::size_t references;
    };
    // The image has neither id nor text, which leaves its alternative text and its file as means
    // to find it. Without an alternative text the selected value is the last segment of the
    // address, edit.png.
    const auto icon = [](std::shared_ptr<BrowseEvent> link, std::wstring alt) {
        return elementEvent(L"IMG", L"", L"", std::move(alt), L"http://site/icons/edit.png", std::move(link));
    };
    // A link with text or an id gives two references, one more than the image alone, and its own
    // value is selected. A bare link adds none, so the count drops to 1.
    const Case cases[] = {
        { "the link has text", icon(elementEvent(L"A", L"", L"Edit"), L"Edit this page"), Reported::AsElementEvent,
            L"Edit", 2 },
        { "the link has an id", icon(elementEvent(L"A", L"edit", L""), L""), Reported::AsElementEvent, L"edit", 2 },
        { "a bare link, the image's alternative text", icon(elementEvent(L"A", L"", L""), L"Edit this page"),
            Reported::AsElementEvent, L"Edit this page", 1 },
        { "a bare link, the image's file", icon(elementEvent(L"A", L"", L""), L""), Reported::AsElementEvent,
            L"edit.png", 1 },
        { "only the view's raw click", icon(elementEvent(L"A", L"", L""), L"Edit this page"), Reported::AsRawClickOnly,
            L"Edit this page", 1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto context = std::make_shared<BrowseContext>(nullptr, nullptr);
        if (c.reported == Reported::AsElementEvent)
            context->setEvent(c.event);
        else
            context->setRawClickEvent(c.event);
        Navigation navigation(nullptr, context);
        // The same event object must come back, not an equal copy: shared pointers compare by
        // address.
        EXPECT_EQ(navigation.capture(context), c.event);
        // Fatal, because the next line dereferences the reference.
        ASSERT_NE(navigation.getSelectedReference(), nullptr);
        EXPECT_EQ(navigation.getSelectedReference()->getValue(), c.selected);
        EXPECT_EQ(navigation.getReferences().size(), c.references);
    }
}

TEST(NavigationCapture, ABrowseWithoutAnyClickGivesNoReference)
{
    auto context = std::make_shared<BrowseContext>(nullptr, nullptr);
    Navigation navigation(nullptr, context);
    // With neither setter called, capture returns null instead of failing, and the selection stays
    // null too.
    EXPECT_EQ(navigation.capture(context), nullptr);
    EXPECT_EQ(navigation.getSelectedReference(), nullptr);
}
