// Item classes that describe their tree node beside them instead of registering a handler class:
// the tree's handler shows the description's text, image, menu and page, for the class and for
// classes that record it as their base, and a handler class of its own still wins.
#include "app/tree/HandlerFactory.h"
#include "app/tree/HandlerRegistry.h"
#include "app/tree/ItemHandler.h"
#include "app/tree/StepHandler.h"
#include "base/Text.h"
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

} // namespace

OSTREL_IMPLEMENT_SERIAL(DescribedProbeItem, "DescribedProbeItem", 1 | VERSIONABLE_SCHEMA, &ExternalItem::s_runtimeClass)
OSTREL_IMPLEMENT_SERIAL(
    DescribedProbeChild, "DescribedProbeChild", 1 | VERSIONABLE_SCHEMA, &DescribedProbeItem::s_runtimeClass)
OSTREL_IMPLEMENT_SERIAL(DescribedProbeStep, "DescribedProbeStep", 4 | VERSIONABLE_SCHEMA, &Step::s_runtimeClass)
OSTREL_DESCRIBE_NODE(DescribedProbeItem, { .label = L"Probe", .menuId = 4, .image = 35 })
OSTREL_DESCRIBE_NODE(DescribedProbeStep, { .label = L"Not shown", .menuId = 4, .image = 35 })
OSTREL_REGISTER_HANDLER(DescribedProbeStep, StepHandler)

namespace {

TEST(DescribedNode, TheTreeShowsTheDescribedTextImageMenuPageAndPlay)
{
    struct Case {
        std::function<std::unique_ptr<ScriptItem>()> make;
        const char* handler;
        std::wstring label;
        unsigned menu;
        int page;
        int image;
        ItemHandler::PlayCommand play;
    };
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
        const auto handler = document.factory->createHandler(*item);
        ASSERT_NE(handler, nullptr);
        EXPECT_EQ(handler->getTypeName(), fromUtf8(c.handler));
        if (std::string_view(c.handler) == "StepHandler")
            continue; // its own handler class decides the rest
        EXPECT_EQ(handler->getLabel(), c.label);
        EXPECT_EQ(handler->getMenuId(), c.menu);
        EXPECT_EQ(handler->createPropertiesPage(), c.page);
        EXPECT_EQ(handler->getImageIndex(), c.image);
        EXPECT_EQ(handler->getDescription().play, c.play);
    }
    EXPECT_EQ(HandlerRegistry::findOwn(DescribedProbeChild::s_runtimeClass), nullptr);
    ASSERT_NE(HandlerRegistry::findOwn(DescribedProbeItem::s_runtimeClass), nullptr);
    EXPECT_EQ(HandlerRegistry::find(DescribedProbeChild::s_runtimeClass),
        HandlerRegistry::findOwn(DescribedProbeItem::s_runtimeClass));
}

} // namespace
