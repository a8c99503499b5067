// Item classes that describe their tree node beside them instead of registering a handler class:
// the tree's handler shows the description's text, image, menu and page, for the class and for
// classes that record it as their base, and a handler class of its own still wins.
#include "app/tree/HandlerFactory.h"
#include "app/tree/ItemByClass.h"
#include "app/tree/HandlerRegistry.h"
#include "app/tree/ItemHandler.h"
#include "app/tree/StepHandler.h"
#include "base/Text.h"
#include "core/browser/WindowTextCheck.h"
#include "core/engine/ExternalItem.h"
#include "core/engine/Step.h"
#include "core/model/ItemNodes.h"
#include "tests/app/TreeTestDocument.h"

#include <gtest/gtest.h>

#include <functional>

using namespace ostrel;
using namespace ostrel::test;

namespace {

// Describes its own node.
class DescribedProbeItem : public ExternalItem {
    OSTREL_DECLARE_SERIAL(DescribedProbeItem)
public:
    DescribedProbeItem() = default;
};

// Records DescribedProbeItem as its base and describes nothing.
class DescribedProbeChild : public DescribedProbeItem {
    OSTREL_DECLARE_SERIAL(DescribedProbeChild)
public:
    DescribedProbeChild() = default;
};

// Describes a node and registers a handler class too.
class DescribedProbeStep : public Step {
    OSTREL_DECLARE_SERIAL(DescribedProbeStep)
public:
    DescribedProbeStep() = default;
};

// Describes a text and an image made from the item, and a sheet without an own page.
class DescribedProbeNamed : public ExternalItem {
    OSTREL_DECLARE_SERIAL(DescribedProbeNamed)
public:
    DescribedProbeNamed() = default;
    explicit DescribedProbeNamed(ScriptDocument* document)
        : ExternalItem(document)
    {
    }
};

// Describes a resizable sheet.
class DescribedProbeEditor : public ExternalItem {
    OSTREL_DECLARE_SERIAL(DescribedProbeEditor)
public:
    DescribedProbeEditor() = default;
};

// Takes the item's own class, not ScriptItem; nodeLabel in the description below adapts it to the
// handler.
std::wstring describedProbeLabel(const DescribedProbeNamed& item) { return L"Named " + item.getItemName(); }
// The image depends on the name, 35 without one and 36 with one, so a test can tell whether the
// handler asks the item again.
int describedProbeImage(const DescribedProbeNamed& item) { return item.getItemName().empty() ? 35 : 36; }

} // namespace

// Each registration names the runtime class of its base, and the lookup of a description follows
// that link. DescribedProbeChild names DescribedProbeItem and has no description, so it falls back
// to that one. DescribedProbeStep has both a description and a registered handler, which lets the
// test see which of the two is used.
OSTREL_IMPLEMENT_SERIAL(DescribedProbeItem, "DescribedProbeItem", 1 | VERSIONABLE_SCHEMA, &ExternalItem::s_runtimeClass)
OSTREL_IMPLEMENT_SERIAL(
    DescribedProbeChild, "DescribedProbeChild", 1 | VERSIONABLE_SCHEMA, &DescribedProbeItem::s_runtimeClass)
OSTREL_IMPLEMENT_SERIAL(DescribedProbeStep, "DescribedProbeStep", 4 | VERSIONABLE_SCHEMA, &Step::s_runtimeClass)
OSTREL_DESCRIBE_NODE(DescribedProbeItem, { .label = L"Probe", .menuId = 4, .image = 35 })
OSTREL_DESCRIBE_NODE(DescribedProbeStep, { .label = L"Not shown", .menuId = 4, .image = 35 })
OSTREL_REGISTER_HANDLER(DescribedProbeStep, StepHandler)
OSTREL_IMPLEMENT_SERIAL(
    DescribedProbeNamed, "DescribedProbeNamed", 1 | VERSIONABLE_SCHEMA, &ExternalItem::s_runtimeClass)
OSTREL_IMPLEMENT_SERIAL(
    DescribedProbeEditor, "DescribedProbeEditor", 1 | VERSIONABLE_SCHEMA, &ExternalItem::s_runtimeClass)
OSTREL_DESCRIBE_NODE(DescribedProbeNamed,
    { .labelOf = nodeLabel<&describedProbeLabel>,
        .menuId = 4,
        .pageId = -1,
        .sheet = NodeSheet::PlayingPagesOnly,
        .image = 35,
        .imageOf = nodeImage<&describedProbeImage> })
OSTREL_DESCRIBE_NODE(DescribedProbeEditor, { .label = L"Editor", .pageId = 7, .sheet = NodeSheet::Resizable })

namespace {

TEST(DescribedNode, TheTreeShowsTheDescribedTextImageMenuPageAndPlay)
{
    struct Case {
        // A function rather than a finished item, because a const case could not give up ownership
        // of one.
        std::function<std::unique_ptr<ScriptItem>()> make;
        const char* handler;
        std::wstring label;
        unsigned menu;
        int page;
        int image;
        ItemHandler::PlayCommand play;
    };
    // A description replaces the one of the base class as a whole. DescribedProbeItem derives from
    // ExternalItem but shows menu 4 and not 428, and what its description leaves out takes the
    // plain default, page 0 and no play command, instead of ExternalItem's values.
    const Case cases[] = {
        { [] { return std::make_unique<ExternalItem>(); }, "DescribedItemHandler", L"ExternalItem", 428, 428, 73,
            ItemHandler::PlayCommand::PlayItem },
        { [] { return std::make_unique<DescribedProbeItem>(); }, "DescribedItemHandler", L"Probe", 4, 0, 35,
            ItemHandler::PlayCommand::Nothing },
        // No description of its own: its base's.
        { [] { return std::make_unique<DescribedProbeChild>(); }, "DescribedItemHandler", L"Probe", 4, 0, 35,
            ItemHandler::PlayCommand::Nothing },
        { [] { return std::make_unique<DescribedProbeStep>(); }, "StepHandler", L"", 0, 0, 0,
            ItemHandler::PlayCommand::Nothing },
    };
    TreeTestDocument document;
    for (const Case& c : cases) {
        const std::unique_ptr<ScriptItem> item = c.make();
        SCOPED_TRACE(item->getRuntimeClass().name);
        // createHandler makes a handler for a loose item, so nothing has to be added to the
        // document or built first.
        const auto handler = document.factory->createHandler(*item);
        ASSERT_NE(handler, nullptr);
        EXPECT_EQ(handler->getTypeName(), fromUtf8(c.handler));
        // For this row only the handler's type name counts; its empty label and zeros are not
        // compared.
        if (std::string_view(c.handler) == "StepHandler")
            continue; // its own handler class decides the rest
        EXPECT_EQ(handler->getLabel(), c.label);
        EXPECT_EQ(handler->getMenuId(), c.menu);
        EXPECT_EQ(handler->createPropertiesPage(), c.page);
        EXPECT_EQ(handler->getImageIndex(), c.image);
        EXPECT_EQ(handler->getDescription().play, c.play);
    }
    // findOwn looks at the class alone and find also at its bases: the child has no entry of its
    // own, yet find returns the very entry that belongs to DescribedProbeItem.
    EXPECT_EQ(HandlerRegistry::findOwn(DescribedProbeChild::s_runtimeClass), nullptr);
    ASSERT_NE(HandlerRegistry::findOwn(DescribedProbeItem::s_runtimeClass), nullptr);
    EXPECT_EQ(HandlerRegistry::find(DescribedProbeChild::s_runtimeClass),
        HandlerRegistry::findOwn(DescribedProbeItem::s_runtimeClass));
}

TEST(DescribedNode, TextAndImageFollowTheItemAndTheSheetIsTheDescribedOne)
{
    TreeTestDocument document;
    auto& named = document.add<DescribedProbeNamed>(*document.script);
    // The item is added before the build, which is what makes its handler available by id in the
    // next line.
    document.build();
    ItemHandler* handler = document.factory->getHandler(named.getId());
    ASSERT_NE(handler, nullptr);
    // The item has no name yet, so the label is the bare prefix and the image is 35.
    EXPECT_EQ(handler->getLabel(), L"Named ");
    EXPECT_EQ(handler->getImageIndex(), 35);
    // Asked again, the node shows the item as it is now.
    named.setItemName(L"x");
    // No refresh is needed here: the handler calls the label and image functions each time it is
    // asked.
    EXPECT_EQ(handler->getLabel(), L"Named x");
    EXPECT_EQ(handler->getImageIndex(), 36);
    // The tree keeps nodes of its own, so it is refreshed before its text is compared.
    document.refresh();
    EXPECT_EQ(document.tree.dump(), L"[x] Named x[36]\n");

    // The Playing and Documentation pages alone.
    SheetRequest request;
    // The request starts with all three pages, so the test shows that prepareSheet takes the own
    // page out: ownPage becomes 0 and Own leaves the list, while the order of the other two is
    // kept.
    request.ownPage = handler->createPropertiesPage();
    request.pages = { SheetPage::Own, SheetPage::Playing, SheetPage::Documentation };
    handler->prepareSheet(request);
    EXPECT_EQ(request.ownPage, 0);
    EXPECT_EQ(request.pages, (std::vector<SheetPage> { SheetPage::Playing, SheetPage::Documentation }));
    // Leaving out the own page does not make the sheet resizable.
    EXPECT_EQ(handler->getDescription().sheet, ItemHandler::Description::Sheet::Fixed);

    DescribedProbeEditor editor;
    // The editor is a local object outside the document's tree, so its handler is created directly
    // and not looked up by id.
    const auto editorHandler = document.factory->createHandler(editor);
    EXPECT_EQ(editorHandler->getDescription().sheet, ItemHandler::Description::Sheet::Resizable);
    SheetRequest own;
    own.ownPage = editorHandler->createPropertiesPage();
    own.pages = { SheetPage::Own, SheetPage::Playing };
    // A description with a page of its own leaves the request as it was: page 7 and both entries
    // remain.
    editorHandler->prepareSheet(own);
    EXPECT_EQ(own.ownPage, 7);
    EXPECT_EQ(own.pages, (std::vector<SheetPage> { SheetPage::Own, SheetPage::Playing }));
}

TEST(DescribedNode, AssertionsDroppedOntoADescribedCheckGiveTheirChecksToItsHolder)
{
    TreeTestDocument document;
    auto& step = document.add<Step>(*document.script, L"S");
    auto& check = document.add<WindowTextCheck>(step);
    document.build();
    ItemHandler* handler = document.factory->getHandler(check.getId());
    ASSERT_NE(handler, nullptr);
    // Makes sure that the drop below goes through the shared handler for described items and not
    // through a handler class of the check's own.
    EXPECT_EQ(handler->getTypeName(), L"DescribedItemHandler");
    ItemList dropped;
    dropped.push_back(createItemOfClass(document, "Assertion"));
    // Two checks in one assertion, so the test can see that both are moved and that they stay
    // together.
    for (int i = 0; i < 2; ++i)
        static_cast<void>(dropped.front()->addItem(createItemOfClass(document, "ContentCheckItem")));
    // The list is moved in, so the handler owns the dropped items from here on and the test
    // reaches them only through the step.
    const std::vector<ScriptItem*> placed = handler->dropItems(document.tree, std::move(dropped), DropPosition::After);
    // One assertion was dropped and one item is reported, the first of its checks, although two
    // items arrive in the step.
    ASSERT_EQ(placed.size(), 1U);
    // The step now holds the original check followed by the two content checks; the assertion that
    // carried them is not among its children.
    ASSERT_EQ(step.getSubItems().size(), 3U);
    EXPECT_EQ(step.getSubItems()[0].get(), &check);
    EXPECT_EQ(placed.front(), step.getSubItems()[1].get());
    for (std::size_t i = 1; i < 3; ++i)
        EXPECT_EQ(step.getSubItems()[i]->getRuntimeClass().name, "ContentCheckItem");
}

} // namespace
