#pragma once
// What the script tree shows of an item class whose node decides nothing at run time: its text,
// the numbers of its image, popup menu and property page in the program's tables, and what Play
// does on it; and, when the tester may add the item from the toolbox, its row in the "Tools" list.
// A text or an image that follows the item's settings comes from a function of the item.
// A class describes its node once, beside it (OSTREL_DESCRIBE_NODE), and needs no tree handler
// class and no toolbox table entry of its own: the tree makes a plain handler from the
// description, and the toolbox lists the row after its fixed types.
// Descriptions are registered during static initialisation and read after it. Safe on any thread
// once read.

#include "core/archive/Persistent.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel {

class ScriptItem;

// What the shared Play command does on the node.
enum class NodePlay : std::uint8_t {
    Nothing, // left to others
    PlayItem, // plays the item alone
};

// The item's row in the toolbox's "Tools" list; the row makes an item of the class.
struct ItemTool {
    // The row's text; empty: the class has no row.
    std::wstring_view shownAs {};
    // The row's image in the image list; -1: the node's image.
    int image = -1;
};

// The property sheet of the item.
enum class NodeSheet : std::uint8_t {
    Fixed, // the own page first, then for a playable item its Playing and Documentation pages
    Resizable, // as Fixed, with a sizing border: the page grows with the sheet (a script editor)
    PlayingPagesOnly, // the Playing and Documentation pages alone (pageId must not be 0)
};

struct ItemNode {
    // The node's text; empty: the item's class name.
    std::wstring_view label {};
    // The node's text made from the item whenever the tree asks for it (then label is not used);
    // null: label.
    std::wstring (*labelOf)(const ScriptItem&) = nullptr;
    // The popup menu's number in the menu table; 0: none.
    unsigned menuId = 0;
    // The template id of the item's own property page; 0: the item has no sheet.
    int pageId = 0;
    NodeSheet sheet = NodeSheet::Fixed;
    // The node's image in the image list; -1: none.
    int image = -1;
    // The node's image chosen from the item's settings (then image is not used); null: image.
    int (*imageOf)(const ScriptItem&) = nullptr;
    NodePlay play = NodePlay::Nothing;
    // Its row in the toolbox; none by default.
    ItemTool tool {};
};

struct DescribedNode {
    const RuntimeClass* itemClass = nullptr;
    ItemNode node;
};

class ItemNodes {
public:
    // The item class, asked only after static initialisation.
    using ClassOf = const RuntimeClass& (*)();

    // Registers the node of one class (described once, beside it).
    static bool describe(ClassOf itemClass, const ItemNode& node);
    // The node described for exactly this class, or null.
    [[nodiscard]] static const ItemNode* find(const RuntimeClass& itemClass);
    // Every described node, in no particular order.
    [[nodiscard]] static std::vector<DescribedNode> all();
};

// labelOf and imageOf from a function of the item's own class, std::wstring f(const Item&) and
// int f(const Item&): `.labelOf = nodeLabel<&keysItemLabel>`. An item that is not of that class
// (a class recording a base it does not derive from) shows no text and no image.
template <class Function> struct NodeItemOf;
template <class Result, class Item> struct NodeItemOf<Result (*)(const Item&)> {
    using Type = Item;
};

template <auto Label> std::wstring nodeLabel(const ScriptItem& item)
{
    const auto* typed = dynamic_cast<const typename NodeItemOf<decltype(Label)>::Type*>(&item);
    return typed ? Label(*typed) : std::wstring();
}

template <auto Image> int nodeImage(const ScriptItem& item)
{
    const auto* typed = dynamic_cast<const typename NodeItemOf<decltype(Image)>::Type*>(&item);
    return typed ? Image(*typed) : -1;
}

} // namespace ostrel

// In the item's source file, at namespace scope:
//     OSTREL_DESCRIBE_NODE(ExternalItem, { .label = L"ExternalItem", .menuId = 428, .image = 73 })
// and, for an item the tester adds from the toolbox, with its row:
//     OSTREL_DESCRIBE_NODE(Item, { .label = L"Item", .image = 35, .tool = { .shownAs = L"Item" } })
// and, for a text that follows the item's settings:
//     OSTREL_DESCRIBE_NODE(KeysItem, { .labelOf = nodeLabel<&keysItemLabel>, .menuId = 404, .image = 34 })
#define OSTREL_DESCRIBE_NODE(Item, ...)                                                                                \
    namespace {                                                                                                        \
    [[maybe_unused]] const bool s_nodeDescribed_##Item = ::ostrel::ItemNodes::describe(                                \
        []() -> const ::ostrel::RuntimeClass& { return Item::s_runtimeClass; }, ::ostrel::ItemNode __VA_ARGS__);       \
    }
