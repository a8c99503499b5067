// A navigation's node in the real main window's script tree: what its label and image say of the
// selected reference, the event and the match index.
#include "tests/ui/support/WindowTestSupport.h"

#include "app/tree/HandlerFactory.h"
#include "app/tree/ItemMenus.h"
#include "app/tree/PageItemHandlers.h"
#include "core/browser/ElementReference.h"
#include "core/browser/Navigation.h"
#include "ui/tree/ScriptTreeModel.h"
#include "ui/tree/ScriptTreeView.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>

using namespace ostrel;
using namespace ostrel::test;

// One navigation goes through all the cases, and each change edits what the earlier ones left, so
// the order of the table is part of the test. The hover set in the third case, for example, is
// still there when the fourth sets the index. After the loop the same navigation, by then with a
// JavaScript reference, serves the menu and colour checks.
TEST(NavigationNode, LabelAndImageFollowTheSelectedReference)
{
    FrameEnvironment env;
    env.frame->show();
    CMainFrame& frame = *env.frame;
    COstrelDoc& document = frame.document();
    // The cast holds because the item handed over is the Navigation made on the spot.
    auto& navigation = static_cast<Navigation&>(
        *document.getRoot().addItem(std::make_unique<Navigation>(&document, std::shared_ptr<BrowseContext>())));
    CScriptTreeView& tree = frame.scriptTree();
    // Returns the label and image the model gives after a change. The edit is first announced
    // through the document and the tree, then the node is revealed and looked up again, so no
    // index from an earlier case is reused after a refresh.
    const auto shown = [&](const std::function<void()>& change) {
        change();
        navigation.setModified(navigation.getId());
        document.updateViews(0, nullptr);
        tree.onViewHint(15, nullptr);
        const TreeNode node = document.getHandlerFactory()->revealTreeItem(navigation.getId());
        const QModelIndex index = tree.treeModel().indexOf(node);
        return std::pair(
            index.data(Qt::DisplayRole).toString().toStdWString(), index.data(ScriptTreeModel::ImageRole).toInt());
    };
    using Node = std::pair<std::wstring, int>;
    struct Case {
        const char* name;
        std::function<void()> change;
        Node node;
    };
    // With hover and index 2 the label has two blanks before the bracket, one more than the blank
    // that already ends the hover label.
    const Case cases[] = {
        // The window records from the start: a navigation with nothing to show waits for its element.
        { "no reference while recording", [] {}, { L"< Waiting ... >", 11 } },
        { "a link's text",
            [&] {
                navigation.selectReferenceType(ElementReference::REFERENCE_TYPE_TEXT);
                navigation.setReferenceValue(L"Next page");
                navigation.setFilterType(ElementFilter::FILTER_TYPE_LINKS);
            },
            { L"Next page", NavigationHandler::LINKS_IMAGE } },
        { "a hover keeps its trailing blank", [&] { navigation.setEventType(Navigation::EVENT_HOVER); },
            { L"Next page - Hover ", NavigationHandler::LINKS_IMAGE } },
        { "the index follows the hover", [&] { navigation.setIndex(2); },
            { L"Next page - Hover  (index = 2)", NavigationHandler::LINKS_IMAGE } },
        { "a button by name",
            [&] {
                // Click and index 0 take back what the hover cases added, so the label is the bare
                // reference value again, without event or index.
                navigation.setEventType(Navigation::EVENT_CLICK);
                navigation.selectReferenceType(ElementReference::REFERENCE_TYPE_NAME_OR_ID);
                navigation.setReferenceValue(L"goBtn");
                navigation.setIndex(0);
                navigation.setFilterType(ElementFilter::FILTER_TYPE_BUTTONS);
            },
            { L"goBtn", NavigationHandler::BUTTONS_IMAGE } },
        { "an image", [&] { navigation.setFilterType(ElementFilter::FILTER_TYPE_IMAGES); },
            { L"goBtn", NavigationHandler::IMAGES_IMAGE } },
        { "any element", [&] { navigation.setFilterType(ElementFilter::FILTER_TYPE_ALL); }, { L"goBtn", 11 } },
        { "a JavaScript reference",
            [&] {
                // The filter is still the one for all elements from the case before, and the image
                // stays 11 with it.
                navigation.selectReferenceType(ElementReference::REFERENCE_TYPE_SCRIPT);
                navigation.setReferenceValue(L"document.forms[0]");
            },
            { L"document.forms[0]", 11 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(shown(c.change), c.node);
    }
    // Recording, but not into it: no "Complete Recording", not the recording colour.
    ItemHandler* handler = document.getHandlerFactory()->getHandler(navigation.getId());
    ASSERT_NE(handler, nullptr);
    const std::optional<MenuEntries> menu = handler->createPopupMenu({});
    // Reading an empty optional is undefined, so the test stops here if the handler offers no
    // menu.
    ASSERT_TRUE(menu);
    EXPECT_FALSE(containsCommand(*menu, NavigationHandler::COMMAND_COMPLETE_RECORDING));
    EXPECT_NE(handler->getTextColor(), ItemHandler::RECORDING_RED);
}
