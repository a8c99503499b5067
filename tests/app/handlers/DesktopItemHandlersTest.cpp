// The nodes of the items that act beside the page: their labels, images and menus, the cookie
// killer added from a step's "Add" menu and its sheet of the playing and documentation pages alone.
#include "app/tree/ItemHandler.h"
#include "app/tree/ItemMenus.h"
#include "app/tree/StepHandler.h"
#include "core/browser/CookieKiller.h"
#include "core/browser/KeysItem.h"
#include "core/browser/MessageBoxItem.h"
#include "core/browser/WindowControlItem.h"
#include "core/browser/WindowTextCheck.h"
#include "core/engine/Step.h"
#include "tests/app/handlers/SheetTestDocument.h"

#include <gtest/gtest.h>

using namespace ostrel;
using namespace ostrel::test;

namespace {

// Makes a handler just for this call, so no tree has to be built. A missing handler gives a text
// that no case expects, so the comparison fails instead of a null pointer being followed.
std::wstring labelOf(SheetTestDocument& document, ScriptItem& item)
{
    const std::unique_ptr<ItemHandler> handler = document.factory->createHandler(item);
    return handler ? handler->getLabel() : L"<no handler>";
}

} // namespace

TEST(DesktopItemHandlers, KeysLabelShowsTheKeysCutAndTheBackgroundWait)
{
    const std::wstring sixty(60, L'k');
    struct Case {
        std::wstring keys;
        bool background;
        std::int32_t delay;
        const wchar_t* caption;
        std::wstring label;
    };
    // Sixty characters are cut to the first 50 plus "...". A line break cuts too, so "ab\ncd"
    // shows as "ab...", but one at the very start does not: "\nab" stays whole. Delay and window
    // show only for background keys, a delay of 0 is left out, and the two spaces after "5 s"
    // belong to the expected text.
    const Case cases[] = {
        { L"abc", false, 0, L"", L"Send Keys [abc]" },
        { sixty, false, 0, L"", L"Send Keys [" + sixty.substr(0, 50) + L"...]" },
        { L"ab\ncd", false, 0, L"", L"Send Keys [ab...]" },
        { L"\nab", false, 0, L"", L"Send Keys [\nab]" },
        { L"x", true, 5, L"Notepad", L"Send Keys [x] after 5 s  to window Notepad" },
        { L"x", true, 0, L"Notepad", L"Send Keys [x] to window Notepad" },
        { L"x", false, 5, L"Notepad", L"Send Keys [x]" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(toUtf8(c.label));
        // A fresh document for each case, so no keys item or setting carries over from the one
        // before.
        SheetTestDocument document;
        auto& keys = document.add<KeysItem>(*document.script);
        keys.setKeys(c.keys);
        keys.setRunInBackground(c.background);
        keys.setDelaySeconds(c.delay);
        keys.setWindowCaption(c.caption);
        EXPECT_EQ(labelOf(document, keys), c.label);
    }
}

TEST(DesktopItemHandlers, LabelsAndImagesOfMessageBoxWindowControlAndCaptionCheck)
{
    SheetTestDocument document;
    auto& alert = document.add<MessageBoxItem>(*document.script, L"Saved", 0x30u, 1u);
    auto& confirm = document.add<MessageBoxItem>(*document.script, L"Sure?", 0x21u, 2u);
    // The cascade behaviour is set before the first label is read. The second box then reads
    // "Confirm" where the first reads "Message", and has an image of its own.
    confirm.setCascade(MessageBoxItem::CASCADE_BEHAVIOR_CASCADE);
    EXPECT_EQ(labelOf(document, alert), L"Message - Saved");
    EXPECT_EQ(labelOf(document, confirm), L"Confirm - Sure?");
    EXPECT_EQ(document.factory->createHandler(alert)->getImageIndex(), 56);
    EXPECT_EQ(document.factory->createHandler(confirm)->getImageIndex(), 85);

    // One item goes through all the settings below, so each expected label depends on the calls
    // before it, and reordering them changes the results.
    auto& control = document.add<WindowControlItem>(*document.script);
    EXPECT_EQ(labelOf(document, control), L"Close Active Browser");
    control.setTargetWindow(L"report");
    EXPECT_EQ(labelOf(document, control), L"Close Browser report");
    // The window name "report" set above is still on the item, but it drops out of the label once
    // the target is all popups. The focus part is appended after a comma.
    control.setTargetType(WindowControlItem::TARGET_ALL_POPUPS);
    control.setFocusType(WindowControlItem::FOCUS_MAIN);
    EXPECT_EQ(labelOf(document, control), L"Close Popup Windows, Focus Main Window");
    // With no target the closing half disappears and the focus half stands alone, naming the
    // window given as ":1".
    control.setTargetType(WindowControlItem::TARGET_NONE);
    control.setFocusType(WindowControlItem::FOCUS_NAMED);
    control.setFocusWindowName(L":1");
    EXPECT_EQ(labelOf(document, control), L"Focus Window :1");

    auto& check = document.add<WindowTextCheck>(*document.script);
    check.setText(L"Done");
    EXPECT_EQ(labelOf(document, check), L"Check for window caption Done in Browser");
    // The regex flag only adds the word "pattern". The other window type replaces "Browser" with
    // "Window" and the name set here.
    check.setUseRegex(true);
    check.setSearchWindowType(WindowTextCheck::WINDOW_TYPE_OTHER);
    check.setSearchWindowName(L"Desktop");
    EXPECT_EQ(labelOf(document, check), L"Check for window caption pattern Done in Window Desktop");
}

TEST(DesktopItemHandlers, StepAddsACookieKillerWhoseNodePlaysItAndWhoseSheetHasNoPageOfItsOwn)
{
    SheetTestDocument document;
    auto& step = document.add<Step>(*document.script, L"Step 1");
    const std::unique_ptr<ItemHandler> stepHandler = document.factory->createHandler(step);
    const std::optional<MenuEntries> menu = stepHandler->createPopupMenu({});
    ASSERT_TRUE(menu);
    // The menu is copied into a local that lives to the end of the test, so the entry looked up in
    // it can still be read afterwards.
    MenuEntries entries = *menu;
    const MenuEntry* add = findCommand(entries, StepHandler::COMMAND_ADD_COOKIE_KILLER);
    ASSERT_NE(add, nullptr);
    EXPECT_TRUE(add->enabled);
    // The command is run on a handler made directly from the factory; the tree was never built,
    // and the new item still lands in the step.
    ASSERT_TRUE(stepHandler->onCommand(StepHandler::COMMAND_ADD_COOKIE_KILLER));
    ASSERT_EQ(step.getSubItems().size(), 1u);
    // The step keeps ownership and this pointer is only borrowed. The cast gives null if the
    // command added an item of another class, which the next check catches.
    auto* killer = dynamic_cast<CookieKiller*>(step.getSubItems().front().get());
    ASSERT_NE(killer, nullptr);
    // The name is set to show that the label does not use it: the node still reads "Kill Page
    // Cookies".
    killer->setItemName(L"Fresh start");
    const std::unique_ptr<ItemHandler> handler = document.factory->createHandler(*killer);
    EXPECT_EQ(handler->getLabel(), L"Kill Page Cookies");
    EXPECT_EQ(handler->getImageIndex(), 23);
    const std::optional<MenuEntries> own = handler->createPopupMenu({});
    ASSERT_TRUE(own);
    EXPECT_TRUE(containsCommand(*own, itemcommands::PLAY));
    // The request starts with the handler's own page filled in and listed first. Preparing it must
    // set the page id to 0 and drop the Own entry, while the other two pages keep their order.
    SheetRequest request;
    request.ownPage = handler->createPropertiesPage();
    request.pages = { SheetPage::Own, SheetPage::Playing, SheetPage::Documentation };
    handler->prepareSheet(request);
    EXPECT_EQ(request.ownPage, 0);
    EXPECT_EQ(request.pages, (std::vector<SheetPage> { SheetPage::Playing, SheetPage::Documentation }));
}
