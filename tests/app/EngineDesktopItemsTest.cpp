// The items that act beside the page, in the off-screen engine: a page's alert, confirm and prompt
// recorded as message-box items and answered by them on replay, keys typed into the page's field,
// and the cookie killer emptying the engine's cookies.
#include "app/browserhost/EngineRecorder.h"
#include "app/shell/OstrelDoc.h"
#include "core/browser/BrowseContext.h"
#include "core/browser/ChromiumBrowserEngine.h"
#include "core/browser/CookieKiller.h"
#include "core/browser/Execute.h"
#include "core/browser/KeysItem.h"
#include "core/browser/MessageBoxItem.h"
#include "core/engine/ScriptEngine.h"
#include "core/engine/Step.h"

#include "tests/support/ProgramOnPage.h"
#include "tests/support/TestLabels.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace ostrel {
namespace {

// The program's document with an off-screen engine of the shared browser as its primary browser,
// a step to record into or play.
class EnginePage : public test::ProgramOnPage {
public:
    EnginePage()
    {
        doc.getEngine().getCurrentState().stop();
        step = static_cast<Step*>(doc.getRoot().addItem(std::make_unique<Step>(&doc, L"Step 1")));
        doc.setCurrentStep(step);
    }

    Step* step = nullptr;
};

std::vector<MessageBoxItem*> messageBoxesOf(Step& step)
{
    std::vector<MessageBoxItem*> boxes;
    for (const auto& child : step.getSubItems())
        if (auto* box = dynamic_cast<MessageBoxItem*>(child.get()))
            boxes.push_back(box);
    return boxes;
}

OSTREL_TEST_LABEL(EngineMessageBoxes, browser);

TEST(EngineMessageBoxes, RecordedAsItemsOfTheRecordingStep)
{
    EnginePage page;
    EngineRecorder recorder(page.doc, page.engine);
    ASSERT_TRUE(page.load(test::fixturePage("dialogs.html")));
    page.doc.getEngine().getCurrentState().record();
    ASSERT_TRUE(page.doc.getEngine().isRecording());
    page.engine.executeScript(L"document.querySelector('#ask').click()");
    ASSERT_TRUE(page.pumpUntil([&] { return messageBoxesOf(*page.step).size() == 3; }));
    const std::vector<MessageBoxItem*> boxes = messageBoxesOf(*page.step);
    const std::pair<const wchar_t*, std::uint32_t> expected[] { { L"Hello dialog", PageMessageBox::ALERT_TYPE },
        { L"Proceed?", PageMessageBox::CONFIRM_TYPE }, { L"Your name?", PageMessageBox::CONFIRM_TYPE } };
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(boxes[i]->getMessage(), expected[i].first);
        EXPECT_EQ(boxes[i]->getType(), expected[i].second);
        EXPECT_EQ(boxes[i]->getResponse(), MessageBoxItem::RESPONSE_OK);
    }
    // While recording the page gets the tester's (here: the default) answers.
    EXPECT_EQ(page.text(L"document.title"), "answers: false;null");
}

TEST(EngineMessageBoxes, AnsweredOnReplayByTheItemsThatExpectThem)
{
    struct Case {
        const char* name;
        std::uint32_t confirmResponse; // 0: no items at all
        const char* title;
    };
    const Case cases[] = {
        { "no items: the engine's defaults", 0, "answers: false;null" },
        { "OK to both", MessageBoxItem::RESPONSE_OK, "answers: true;Zoe" },
        { "Cancel to the confirm", MessageBoxItem::RESPONSE_CANCEL, "answers: false;Zoe" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EnginePage page;
        ASSERT_TRUE(page.load(test::fixturePage("dialogs.html")));
        if (c.confirmResponse != 0) {
            page.step->addItem(std::make_unique<MessageBoxItem>(
                &page.doc, L"Proceed?", PageMessageBox::CONFIRM_TYPE, c.confirmResponse));
            auto prompt = std::make_unique<MessageBoxItem>(
                &page.doc, L"Your ?name\\?", PageMessageBox::CONFIRM_TYPE, MessageBoxItem::RESPONSE_OK);
            prompt->setUseRegex(true);
            page.step->addItem(std::move(prompt));
        }
        auto ask = std::make_unique<Execute>(&page.doc, Execute::NO_IMAGE);
        ask->setScript(L"document.querySelector('#ask').click()");
        page.step->addItem(std::move(ask));
        ASSERT_TRUE(page.play());
        EXPECT_EQ(page.text(L"document.title"), c.title);
        // A non-cascading item answers one box: the same boxes again get the engine's defaults.
        page.engine.executeScript(L"document.querySelector('#ask').click()");
        EXPECT_EQ(page.text(L"document.title"), "answers: false;null");
    }
}

OSTREL_TEST_LABEL(EngineKeys, browser);

TEST(EngineKeys, KeysItemTypesIntoThePageField)
{
    EnginePage page;
    ASSERT_TRUE(page.load(test::fixturePage("dialogs.html")));
    page.engine.executeScript(L"document.querySelector('#field').focus()");
    KeysItem keys(&page.doc);
    keys.setKeys(L"Hello World!xy{VK_BACK}{VK_LEFT}-");
    EXPECT_TRUE(keys.execute());
    EXPECT_EQ(page.text(L"document.querySelector('#field').value"), "Hello World!-x");
}

OSTREL_TEST_LABEL(EngineCookieKiller, browser);

TEST(EngineCookieKiller, EmptiesTheEngineCookieJar)
{
    EnginePage page;
    // A lasting cookie of another host than the page's, and one of the page's host: the engine
    // forgets both, not only those of the page it shows.
    std::string elsewhere = test::fixturePage("dialogs.html");
    const std::size_t host = elsewhere.find("127.0.0.1");
    ASSERT_NE(host, std::string::npos);
    elsewhere.replace(host, 9, "localhost");
    ASSERT_TRUE(page.load(elsewhere));
    page.engine.executeScript(L"document.cookie = 'far=1; max-age=3600'");
    ASSERT_TRUE(page.load(test::fixturePage("dialogs.html")));
    page.engine.executeScript(L"document.cookie = 'near=1; max-age=3600'");
    ASSERT_EQ(page.engine.getCookies().size(), 2u);
    CookieKiller killer(&page.doc);
    EXPECT_TRUE(killer.execute());
    EXPECT_TRUE(page.engine.getCookies().empty());
}

} // namespace
} // namespace ostrel
