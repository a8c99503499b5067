#pragma once
// What a sheet host may also tell the handlers: whether it has a page for items of a class whose
// handler names none. The windows find pages by the item's class; a host without a catalogue
// shows only the pages the handlers name.

namespace ostrel {

class ScriptItem;

class ItemPageCatalog {
public:
    virtual ~ItemPageCatalog() = default;
    // Whether items of exactly the item's class have a page of their own.
    [[nodiscard]] virtual bool hasOwnPage(const ScriptItem& item) const = 0;
};

} // namespace ostrel
