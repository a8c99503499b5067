#pragma once
// New script items made by their stored class name, for the handlers of a lower layer that add
// items whose classes live above them (assertions, variable setters, thread items).

#include <memory>
#include <string_view>

namespace ostrel {

class ScriptDocument;
class ScriptItem;

// A new item of the class registered under that name, given the document; null when no such
// class is registered, when it is abstract or when it is no script item.
[[nodiscard]] std::unique_ptr<ScriptItem> createItemOfClass(ScriptDocument& document, std::string_view className);
// Whether createItemOfClass can make an item of that class.
[[nodiscard]] bool isCreatableItemClass(std::string_view className);
// Whether the item's class, or a registered base class of it, has that name.
[[nodiscard]] bool isItemOfClass(const ScriptItem& item, std::string_view className);

} // namespace ostrel
