// The node of a test: label, image, opening, menu and the test's own commands.
#include "app/tree/ItemMenus.h"
#include "app/tree/TestItemHandler.h"
#include "core/engine/ScriptEngine.h"
#include "core/engine/Step.h"
#include "core/engine/SuiteItem.h"
#include "core/engine/TestItem.h"
#include "base/Text.h"
#include "tests/app/TreePlayDocument.h"
#include "tests/app/TreeTestDocument.h"
#include "tests/support/TestStates.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

using namespace ostrel;
using namespace ostrel::test;
using namespace ostrel::itemcommands;

namespace {

struct TestFixture {
    TestFixture()
    {
        engine.setIdleState(std::make_shared<TestIdleState>(engine));
        engine.reset(&document);
        document.setScriptEngine(&engine);
    }
    ~TestFixture()
    {
        engine.getCurrentState().stop();
        document.setScriptEngine(nullptr);
    }
    ItemHandler& handler(const ScriptItem& item) { return *document.factory->getHandler(item.getId()); }
    [[nodiscard]] std::vector<std::wstring> stepNames(const ScriptItem& item) const
    {
        std::vector<std::wstring> names;
        for (const auto& child : item.getSubItems())
            if (const auto* step = dynamic_cast<const Step*>(child.get()))
                names.push_back(step->getName());
        return names;
    }

    TreeTestDocument document;
    ScriptEngine engine;
};

TEST(TestItemHandler, LabelShowsTheTemplateWithoutItsExtension)
{
    TestFixture fixture;
    TreeTestDocument& document = fixture.document;
    auto& test = document.add<TestItem>(*document.script, L"Login");
    document.build();
    const TempDir dir; // names only: no file is there to bind
    document.expectNodes({
        { "no template", [] {}, test, L"Login", TestItemHandler::IMAGE },
        { "a template file", [&] { test.setTemplate(L"Base.oxt"); }, test, L"Login < Base >", TestItemHandler::IMAGE },
        { "a name without the extension", [&] { test.setTemplate(L"Base"); }, test, L"Login < Base >",
            TestItemHandler::IMAGE },
        { "only the extension's letters", [&] { test.setTemplate(L"oxt"); }, test, L"Login < oxt >",
            TestItemHandler::IMAGE },
    });
}

TEST(TestItemHandler, TestsAtTheTopOpenAndNestedOnesOnlyWhenTheySaySo)
{
    TestFixture fixture;
    TreeTestDocument& document = fixture.document;
    auto& top = document.add<TestItem>(*document.script, L"Top");
    auto& suite = document.add<SuiteItem>(*document.script);
    auto& nested = document.add<TestItem>(suite, L"Nested");
    auto& opened = document.add<TestItem>(suite, L"Opened");
    opened.setExpanded(1);
    auto& closed = document.add<TestItem>(*document.script, L"Closed");
    closed.setExpanded(2);
    for (auto* test : { &top, &nested, &opened, &closed })
        document.add<Step>(*test, L"S");
    document.build();
    const auto expanded
        = [&](const ScriptItem& item) { return document.tree.isExpanded(fixture.handler(item).getTreeItem()); };
    EXPECT_TRUE(expanded(top));
    EXPECT_FALSE(expanded(nested));
    EXPECT_TRUE(expanded(opened));
    EXPECT_FALSE(expanded(closed));
}

TEST(TestItemHandler, MenuGreysTheTemplateCommandsWhileTheTestExtendsNone)
{
    TestFixture fixture;
    TreeTestDocument& document = fixture.document;
    auto& test = document.add<TestItem>(*document.script, L"Login");
    document.build();
    for (const bool withTemplate : { false, true }) {
        SCOPED_TRACE(withTemplate ? "with a template" : "without");
        if (withTemplate)
            test.setTemplate(L"missing.oxt");
        const std::optional<MenuEntries> menu = fixture.handler(test).createPopupMenu({});
        ASSERT_TRUE(menu);
        ASSERT_GE(menu->size(), 3u);
        EXPECT_EQ((*menu)[0].id, TestItemHandler::COMMAND_PLAY_WHOLE_TEST);
        EXPECT_EQ((*menu)[1].id, SET_PLAY_POSITION);
        EXPECT_EQ((*menu)[2].id, PLAY);
        for (const MenuEntry& entry : *menu) {
            const bool templateCommand = entry.id == TestItemHandler::COMMAND_EDIT_TEMPLATE
                || entry.id == TestItemHandler::COMMAND_REFRESH_TEMPLATE;
            if (entry.kind == MenuEntry::Kind::Command) {
                EXPECT_EQ(entry.enabled, !templateCommand || withTemplate) << entry.id;
            }
        }
    }
}

TEST(TestItemHandler, PlayCommandsPlayFromTheTestWithTheirScope)
{
    struct Case {
        const char* name;
        unsigned command;
        bool wholeTest;
    };
    const Case cases[] = {
        { "play", PLAY, false },
        { "play whole test", TestItemHandler::COMMAND_PLAY_WHOLE_TEST, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TreePlayDocument document;
        document.script().addItem(std::make_unique<Step>(&document, L"Before"));
        auto& test
            = static_cast<TestItem&>(*document.script().addItem(std::make_unique<TestItem>(&document, L"Login")));
        auto& inside = static_cast<Step&>(*test.addItem(std::make_unique<Step>(&document, L"Inside")));
        document.build();
        document.engine.reset(&document);
        std::vector<std::wstring> played;
        const boost::signals2::scoped_connection onPlayed = document.itemPlayedSignal.connect([&](Playable* item) {
            if (const auto* step = dynamic_cast<const Step*>(item))
                played.push_back(step->getName());
            else if (const auto* playedTest = dynamic_cast<const TestItem*>(item))
                played.push_back(playedTest->getTitle());
        });
        ASSERT_TRUE(document.factory->getHandler(test.getId())->onCommand(c.command));
        EXPECT_EQ(document.host.playScope, c.wholeTest ? test.getId() : 0);
        for (int tick = 0; tick < 200 && document.engine.isPlaying(); ++tick)
            document.engine.tick();
        EXPECT_FALSE(document.engine.isPlaying());
        // Play goes a step at a time: the test plays, then play pauses at its first step.
        EXPECT_EQ(played, std::vector<std::wstring> { L"Login" }) << "play starts at the test, not at the top";
        EXPECT_EQ(document.engine.getCurrentPlayingItem(), &inside);
    }
}

TEST(TestItemHandler, AddChildStepNumbersAfterAllStepsBelowAndIsUndoable)
{
    TestFixture fixture;
    TreeTestDocument& document = fixture.document;
    auto& test = document.add<TestItem>(*document.script, L"Login");
    auto& first = document.add<Step>(test, L"Step 1");
    document.add<Step>(first, L"Step 2");
    document.add<Step>(test, L"Step 3");
    document.build();
    ASSERT_TRUE(fixture.handler(test).onCommand(TestItemHandler::COMMAND_ADD_CHILD_STEP));
    EXPECT_EQ(fixture.stepNames(test), (std::vector<std::wstring> { L"Step 1", L"Step 3", L"Step 4" }));
    const long added = test.getSubItems().back()->getId();
    EXPECT_EQ(document.host.currentStep, added);
    ASSERT_EQ(document.getUndoStack().size(), 1u);
    document.undo();
    EXPECT_EQ(fixture.stepNames(test), (std::vector<std::wstring> { L"Step 1", L"Step 3" }));
}

TEST(TestItemHandler, RefreshTemplateShowsTheFilesPresentContent)
{
    const TempDir dir;
    const std::filesystem::path file = dir.file("base.oxt");
    const auto writeTemplate = [&](std::initializer_list<const wchar_t*> steps) {
        TestDocument source;
        TestItem test(&source, L"Base");
        for (const wchar_t* name : steps)
            test.addItem(std::make_unique<Step>(&source, name));
        test.writeTemplate(file);
    };
    writeTemplate({ L"T1" });
    TestFixture fixture;
    TreeTestDocument& document = fixture.document;
    auto& test = document.add<TestItem>(*document.script, L"Login");
    document.add<Step>(test, L"Own");
    test.setTemplate(fromUtf8(file.string()));
    document.build();
    ASSERT_EQ(fixture.stepNames(test), (std::vector<std::wstring> { L"Own", L"T1" }));

    writeTemplate({ L"T1", L"T2" });
    ASSERT_TRUE(fixture.handler(test).onCommand(TestItemHandler::COMMAND_REFRESH_TEMPLATE));
    EXPECT_EQ(fixture.stepNames(test), (std::vector<std::wstring> { L"Own", L"T1", L"T2" }));
    document.refresh();
    EXPECT_EQ(document.tree.getChildren(fixture.handler(test).getTreeItem()).size(), 3u);
}

} // namespace
