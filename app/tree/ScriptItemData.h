#pragma once
// The clipboard and drag payload of script items: the items written back to back through the
// binary archive (tool references as bindings to their files), after a count, plus the node's
// label as plain text. Any program can offer bytes under our type, so reading takes every input:
// what is not a whole, valid payload gives no items at all.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace log4cpp {
class Category;
}

namespace ostrel {

class ScriptDocument;
class ScriptItem;

// The MIME type of the payload; kept byte for byte, it is how two program instances meet.
inline constexpr std::string_view SCRIPT_ITEM_MIME_TYPE = "application/x-ostrel-script-item";
// A toolbox entry dragged onto the tree: the class name of the item it makes, in UTF-8.
inline constexpr std::string_view TOOLBOX_ITEM_MIME_TYPE = "application/x-ostrel-toolbox-item";
// The name the payload's format goes by in messages and logs.
inline constexpr std::wstring_view SCRIPT_ITEM_FORMAT = L"Ostrel Script Item";

struct ScriptItemData {
    std::vector<std::uint8_t> bytes;
    // The plain text offered beside the payload: the node's label, or what the handler offers
    // other programs instead (a request its URL).
    std::wstring label;
};

// The items' payload; the items stay where they are.
[[nodiscard]] std::vector<std::uint8_t> writeScriptItems(const std::vector<ScriptItem*>& items);
// New items of the document, in the payload's order, with fresh ids; tool references are loaded
// from their files. Empty (logged) when the bytes are not a valid payload: nothing half read
// survives.
[[nodiscard]] std::vector<std::unique_ptr<ScriptItem>> readScriptItems(
    ScriptDocument& document, const std::vector<std::uint8_t>& bytes);

namespace scriptitemdata {
extern log4cpp::Category& log;
}

} // namespace ostrel
