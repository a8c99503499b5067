// The items that act beside the page, in the embedded view: a page's alert, confirm and prompt
// recorded as message-box items and answered by them (through the counting-down box) on replay,
// keys typed into the page's field, and the cookie killer clearing the cookies of the page's host.
#include "core/browser/CookieKiller.h"
#include "core/browser/Execute.h"
#include "core/browser/KeysItem.h"
#include "core/browser/MessageBoxItem.h"
#include "core/engine/ScriptEngine.h"
#include "tests/support/TestLabels.h"

#include "tests/ui/browser/ViewRecordingSession.h"

#include <gtest/gtest.h>

namespace ostrel {
namespace {

using test::ViewSession;

std::vector<MessageBoxItem*> messageBoxesOf(Step& step)
{
    std::vector<MessageBoxItem*> boxes;
    for (const auto& child : step.getSubItems())
        if (auto* box = dynamic_cast<MessageBoxItem*>(child.get()))
            boxes.push_back(box);
    return boxes;
}

std::string evaluateText(CBrowserView& view, const std::wstring& expression)
{
    return nlohmann::json::parse(view.evaluate({}, expression)).get<std::string>();
}

OSTREL_TEST_LABEL(ViewDesktopItems, browser);

TEST(ViewDesktopItems, MessageBoxesAreRecordedThenAnsweredByTheirItemsOnReplay)
{
    ViewSession s(false);
    s.open(fromUtf8(test::fixturePage("dialogs.html")));
    s.view.executeScript(L"document.querySelector('#ask').click()");
    ASSERT_TRUE(s.pumpUntil([&] { return messageBoxesOf(s.step()).size() == 3; }));
    const std::vector<MessageBoxItem*> recorded = messageBoxesOf(s.step());
    EXPECT_EQ(recorded[0]->getMessage(), L"Hello dialog");
    EXPECT_EQ(recorded[0]->getType(), PageMessageBox::ALERT_TYPE);
    EXPECT_EQ(recorded[1]->getMessage(), L"Proceed?");
    EXPECT_EQ(recorded[1]->getType(), PageMessageBox::CONFIRM_TYPE);
    EXPECT_EQ(recorded[2]->getMessage(), L"Your name?");
    // Without a tester to answer: the view's own answers.
    EXPECT_EQ(evaluateText(s.view, L"document.title"), "answers: false;null");
    s.doc.getEngine().getCurrentState().stop();

    // Replay: a step of the recorded boxes, answered at once, then the click that raises them.
    auto replay = std::make_unique<Step>(&s.doc, L"Replay");
    for (MessageBoxItem* box : recorded) {
        auto copy = std::make_unique<MessageBoxItem>(&s.doc, box->getMessage(), box->getType(), box->getResponse());
        copy->setWaitTimeSeconds(L"0");
        replay->addItem(std::move(copy));
    }
    auto ask = std::make_unique<Execute>(&s.doc, Execute::NO_IMAGE);
    ask->setScript(L"document.querySelector('#ask').click()");
    replay->addItem(std::move(ask));
    s.doc.getRoot().clear();
    s.doc.getRoot().addItem(std::move(replay));
    s.doc.getEngine().reset(&s.doc);
    s.doc.getEngine().setPlayMode(ScriptEngine::PLAY_CONTINUOUS);
    ASSERT_TRUE(s.doc.getEngine().getCurrentState().play());
    ASSERT_TRUE(s.pumpUntil([&] { return !s.doc.getEngine().isPlaying(); }));
    EXPECT_EQ(evaluateText(s.view, L"document.title"), "answers: true;Zoe");
    // Each item answered one box: the same boxes again get the view's own answers.
    s.view.executeScript(L"document.querySelector('#ask').click()");
    EXPECT_EQ(evaluateText(s.view, L"document.title"), "answers: false;null");
}

TEST(ViewDesktopItems, KeysItemTypesIntoThePageField)
{
    ViewSession s(false);
    s.open(fromUtf8(test::fixturePage("dialogs.html")));
    s.doc.getEngine().getCurrentState().stop();
    s.view.executeScript(L"document.querySelector('#field').focus()");
    KeysItem keys(&s.doc);
    keys.setKeys(L"Hello World!xy{VK_BACK}{VK_LEFT}-");
    EXPECT_TRUE(keys.execute());
    EXPECT_EQ(evaluateText(s.view, L"document.querySelector('#field').value"), "Hello World!-x");
}

TEST(ViewDesktopItems, CookieKillerClearsTheCookiesOfThePageHostOnly)
{
    ViewSession s(false);
    s.doc.getEngine().getCurrentState().stop();
    std::string elsewhere = test::fixturePage("dialogs.html");
    elsewhere.replace(elsewhere.find("127.0.0.1"), 9, "localhost");
    s.view.navigate({ fromUtf8(elsewhere), {}, {}, {} });
    ASSERT_TRUE(
        s.pumpUntil([&] { return s.view.getCurrentLocation() == fromUtf8(elsewhere) && s.view.checkCompleteState(); }));
    s.view.executeScript(L"document.cookie = 'far=1; max-age=3600'");
    const std::wstring here = fromUtf8(test::fixturePage("dialogs.html"));
    s.view.navigate({ here, {}, {}, {} });
    ASSERT_TRUE(s.pumpUntil([&] { return s.view.getCurrentLocation() == here && s.view.checkCompleteState(); }));
    s.view.executeScript(L"document.cookie = 'near=1; max-age=3600'");
    ASSERT_EQ(s.view.getCookies().size(), 2u);
    CookieKiller killer(&s.doc);
    EXPECT_TRUE(killer.execute());
    const std::vector<BrowserCookie> left = s.view.getCookies();
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left.front().name, L"far");
}

} // namespace
} // namespace ostrel
