// The commands every tree handler shares, the popup menus built from the handlers' tables and
// where pasted and dropped items go.
#include "app/items/http/Parameter.h"
#include "app/items/http/Request.h"
#include "app/tree/DisablerToggler.h"
#include "app/tree/ItemHandler.h"
#include "app/tree/CoreItemHandlers.h"
#include "app/tree/ItemMenus.h"
#include "core/engine/ScriptEngine.h"
#include "core/engine/Step.h"
#include "core/engine/SuiteItem.h"
#include "tests/app/TreeTestDocument.h"
#include "tests/support/TestStates.h"

#include <gtest/gtest.h>

using namespace ostrel;
using namespace ostrel::test;
using namespace ostrel::itemcommands;

namespace {

// The command ids of the menu's top level, separators as ~0u.
std::vector<unsigned> ids(const MenuEntries& entries)
{
    // A separator becomes ~0u and a submenu ~1u, two values at the top of the unsigned range, so
    // that the result is one number per top-level entry in menu order. A submenu's own entries are
    // not walked: a menu of Play, separator, submenu gives three numbers however much the submenu
    // holds.
    std::vector<unsigned> result;
    for (const MenuEntry& entry : entries)
        result.push_back(entry.kind == MenuEntry::Kind::Separator ? ~0u
                : entry.kind == MenuEntry::Kind::Submenu          ? ~1u
                                                                  : entry.id);
    return result;
}

// Ties an engine to a tree document for the tests that need breakpoints or a play position. The
// members' order matters: engine is declared last and so is destroyed first, while the document
// still exists.
struct EngineDocument {
    EngineDocument()
    {
        engine.setIdleState(std::make_shared<TestIdleState>(engine));
        engine.reset(&document);
        document.setScriptEngine(&engine);
    }
    // Runs before either member is destroyed, so the document lets go of the engine pointer while
    // the engine is still there.
    ~EngineDocument() { document.setScriptEngine(nullptr); }
    // The result of the lookup is dereferenced unchecked, so the item must already have a handler:
    // call document.build() after adding items and before asking for one here.
    ItemHandler& handler(const ScriptItem& item) { return *document.factory->getHandler(item.getId()); }

    TreeTestDocument document;
    ScriptEngine engine;
};

// Builds one document with every kind of item the cases need, then compares the end of each menu
// with the shared entries. The entries a handler puts before them are left open, so a handler can
// gain its own commands without changing the table.
TEST(ItemCommands, PopupMenusAppendTheSharedEntriesAsTheItemAllows)
{
    EngineDocument fixture;
    TreeTestDocument& document = fixture.document;
    auto& suite = document.add<SuiteItem>(*document.script);
    auto& request = document.add<Request>(suite);
    auto& parameter = document.add<Parameter>(request, L"n", L"v", true, 2);
    auto& disabled = document.add<Request>(suite);
    disabled.setDisabled(true);
    auto& tool = document.add<Request>(suite);
    tool.setExternalSource(L"tool.oxt");
    document.build();
    // Must equal the value ids() gives a separator, or no expected tail would match.
    constexpr unsigned SEP = ~0u;
    struct Case {
        const char* name;
        ScriptItem& item;
        std::vector<unsigned> tail; // the entries after the handler's own
        // Null for the parameter, whose menu is expected to have no toggle entry and so nothing to
        // compare the text with.
        const wchar_t* toggleText;
    };
    const Case cases[] {
        { "a plain item", parameter, { SAVE_AS_TOOL, SEP, DELETE_ITEM, SEP, PROPERTIES }, nullptr },
        { "a playable item", request,
            { SAVE_AS_TOOL, SEP, CLEAR_RESPONSES, TOGGLE_BREAK_POINT, TOGGLE_DISABLED, SEP, DELETE_ITEM, SEP,
                PROPERTIES },
            L"Disable" },
        { "a disabled item", disabled,
            { SAVE_AS_TOOL, SEP, CLEAR_RESPONSES, TOGGLE_BREAK_POINT, TOGGLE_DISABLED, SEP, DELETE_ITEM, SEP,
                PROPERTIES },
            L"Enable" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<MenuEntries> menu = fixture.handler(c.item).createPopupMenu({});
        ASSERT_TRUE(menu);
        const std::vector<unsigned> all = ids(*menu);
        // Keeps the iterator arithmetic below in range: a menu shorter than the tail would
        // otherwise step back past begin().
        ASSERT_GE(all.size(), c.tail.size());
        // Cuts the last tail.size() ids off the menu. For the parameter that is the last five:
        // save as tool, separator, delete, separator, properties.
        EXPECT_EQ(std::vector<unsigned>(all.end() - static_cast<std::ptrdiff_t>(c.tail.size()), all.end()), c.tail);
        for (const MenuEntry& entry : *menu) {
            // The same command id stands in the menus of enabled and disabled items; the text is
            // what tells the user which way it will switch.
            if (entry.id == TOGGLE_DISABLED && entry.kind == MenuEntry::Kind::Command) {
                EXPECT_EQ(entry.text, c.toggleText);
            }
        }
    }
    // "Set Play Position Here" comes second, and only in menus that can play the item.
    const std::optional<MenuEntries> suiteMenu = fixture.handler(suite).createPopupMenu({});
    ASSERT_TRUE(suiteMenu);
    ASSERT_GE(suiteMenu->size(), 2u);
    EXPECT_EQ((*suiteMenu)[0].id, SuiteItemHandler::COMMAND_PLAY_WHOLE_SUITE);
    EXPECT_EQ((*suiteMenu)[1].id, SET_PLAY_POSITION);
    EXPECT_TRUE(containsCommand(*suiteMenu, PLAY));
    EXPECT_FALSE(containsCommand(*fixture.handler(parameter).createPopupMenu({}), SET_PLAY_POSITION));
    // A collapsed tool reference: its short menu exactly; expanded, the full one.
    ItemHandler& toolHandler = fixture.handler(tool);
    // The whole list is compared here, not just its tail, so an extra shared entry in the short
    // menu fails the test. The next line must come between the two menus, as EXPAND changes what
    // the same handler offers afterwards.
    EXPECT_EQ(ids(*toolHandler.createPopupMenu({})), (std::vector<unsigned> { PLAY, EXPAND }));
    ASSERT_TRUE(toolHandler.handleCommand(EXPAND));
    EXPECT_TRUE(containsCommand(*toolHandler.createPopupMenu({}), PROPERTIES));
}

// Sends each shared command through a handler and checks the effect where it lands: on the item,
// the undo stack, the engine or the recording test host. The result of handleCommand() tells
// whether the command was taken.
TEST(ItemCommands, SharedCommandsChangeTheItemEngineAndHostAndDisablingIsUndoable)
{
    EngineDocument fixture;
    TreeTestDocument& document = fixture.document;
    auto& step = document.add<Step>(*document.script, L"S");
    auto& request = document.add<Request>(step);
    auto& parameter = document.add<Parameter>(request, L"n", L"v", true, 2);
    document.build();
    ItemHandler& handler = fixture.handler(request);

    ASSERT_TRUE(handler.handleCommand(TOGGLE_DISABLED));
    EXPECT_TRUE(request.getDisabled());
    // Exactly one undo entry for one toggle; undo() below then has to restore the enabled state
    // from that entry alone.
    ASSERT_EQ(document.getUndoStack().size(), 1u);
    EXPECT_NE(dynamic_cast<DisablerToggler*>(document.getUndoStack().back().get()), nullptr);
    document.undo();
    EXPECT_FALSE(request.getDisabled());
    EXPECT_FALSE(fixture.handler(parameter).handleCommand(TOGGLE_DISABLED)) << "not a playable item";

    // The same command is sent twice: the first sets the breakpoint, the second clears it, each
    // read back from the engine by item id.
    ASSERT_TRUE(fixture.handler(request).handleCommand(TOGGLE_BREAK_POINT));
    EXPECT_TRUE(fixture.engine.isBreakPointSet(request.getId()));
    ASSERT_TRUE(fixture.handler(request).handleCommand(TOGGLE_BREAK_POINT));
    EXPECT_FALSE(fixture.engine.isBreakPointSet(request.getId()));

    ASSERT_TRUE(fixture.handler(request).handleCommand(SET_PLAY_POSITION));
    EXPECT_EQ(fixture.engine.getCurrentPlayingItem(), &request);

    ASSERT_TRUE(fixture.handler(request).handleCommand(CLEAR_RESPONSES));
    // The whole vector is compared, so the host must have been asked once, and for this request's
    // id alone.
    EXPECT_EQ(document.host.responsesRemoved, std::vector<long> { request.getId() });

    ASSERT_TRUE(fixture.handler(request).handleCommand(RECORD_HERE));
    EXPECT_EQ(document.host.currentStep, step.getId()) << "the enclosing step records";

    // The key form of the command is taken even for an item that cannot be played, and answers
    // with a beep. That differs from TOGGLE_DISABLED above, which the parameter's handler refuses
    // by returning false.
    ASSERT_TRUE(fixture.handler(parameter).handleCommand(SET_PLAY_POSITION_KEY));
    EXPECT_EQ(document.host.beeps, 1) << "not playable: only a beep";
    EXPECT_FALSE(fixture.handler(request).handleCommand(12345));
}

// Places three items at the first of two existing requests. Inserting each one directly after the
// target would turn x, y, z into z, y, x, so the placing has to move on with each item.
TEST(ItemCommands, DroppedAndPastedItemsKeepTheirOrder)
{
    struct Case {
        const char* name;
        DropPosition position;
        // When set, pasteItems() is called, which takes no position; the case's position value is
        // then unused.
        bool paste;
        std::vector<std::wstring> expected;
    };
    const Case cases[] {
        { "dropped above", DropPosition::Before, false, { L"x", L"y", L"z", L"/0", L"/1" } },
        { "dropped below", DropPosition::After, false, { L"/0", L"x", L"y", L"z", L"/1" } },
        { "pasted", DropPosition::After, true, { L"/0", L"x", L"y", L"z", L"/1" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TreeTestDocument document;
        auto& step = document.add<Step>(*document.script, L"S");
        for (const wchar_t* path : { L"/0", L"/1" })
            document.add<Request>(step).setPath(path);
        document.build();
        ItemList items;
        for (const wchar_t* path : { L"x", L"y", L"z" }) {
            // Made for this document but without a parent yet; the list owns the items until the
            // handler places them in the script.
            auto item = std::make_unique<Request>(&document);
            item->setPath(path);
            items.push_back(std::move(item));
        }
        // The handler of "/0", the first child, so that "above" and "below" give different results
        // and "/1" shows whether anything slipped past the next sibling.
        ItemHandler& target = *document.factory->getHandler(step.getSubItems()[0]->getId());
        // Just one branch of the conditional is evaluated, so the list is moved from once.
        const std::vector<ScriptItem*> placed = c.paste ? target.pasteItems(std::move(items))
                                                        : target.dropItems(document.tree, std::move(items), c.position);
        EXPECT_EQ(placed.size(), 3u);
        std::vector<std::wstring> paths;
        for (const auto& child : step.getSubItems())
            paths.push_back(static_cast<Request&>(*child).getPath());
        EXPECT_EQ(paths, c.expected);
    }
}

} // namespace
