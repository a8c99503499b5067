// What a click recorded on a live element stands for: the element itself when it can be found
// again by something of its own, else the link or button it lies in (an icon drawn in a link).
#include "core/browser/BrowseEvent.h"
#include "core/browser/BrowseEventCapture.h"
#include "base/Text.h"
#include "tests/support/EngineOnPage.h"
#include "tests/support/TestLabels.h"

#include <gtest/gtest.h>

using namespace ostrel;
using namespace ostrel::test;

OSTREL_TEST_LABEL(ClickEventCapture, browser);

TEST(ClickEventCapture, AClickOnAnIconInALinkOrButtonIsTheLinksOrButtons)
{
    BoundEngine page;
    ASSERT_TRUE(page.load(fixturePage("icon_links.html")));
    struct Case {
        const wchar_t* clicked; // a selector
        const wchar_t* tag; // of the snapshot
        const wchar_t* text; // its inner text, else its title or alt
        bool identifiable;
        bool handleKept; // the snapshot is of the element clicked
    };
    const Case cases[] = {
        { L"a.edit path", L"A", L"Edit this page", true, false },
        { L"a.edit svg", L"A", L"Edit this page", true, false },
        { L"a.print i", L"A", L"Print", true, false },
        { L"a.edit span", L"SPAN", L"Edit this page", true, true },
        { L"a.image img", L"IMG", L"Home", true, true },
        { L"#send path", L"BUTTON", L"Send", true, false },
        { L"div.loose path", L"path", L"", false, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(toUtf8(c.clicked));
        const std::optional<ElementHandle> hit
            = page.engine.evaluateElement({}, L"document.querySelector('" + std::wstring(c.clicked) + L"')");
        ASSERT_TRUE(hit.has_value());
        const std::shared_ptr<BrowseEvent> event = captureClickEvent(page.engine, *hit);
        EXPECT_EQ(event->tag, c.tag);
        const std::wstring text = !event->innerText.empty() ? event->innerText
            : !event->title.empty()                         ? event->title
                                                            : event->alt;
        EXPECT_EQ(text, c.text);
        EXPECT_EQ(event->isIdentifiable(), c.identifiable);
        EXPECT_EQ(event->eventType, L"click");
        EXPECT_EQ(event->element == *hit, c.handleKept);
        EXPECT_EQ(event->element.isNull(), !c.handleKept);
    }
}
