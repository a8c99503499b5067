#pragma once
// The "External Item" of the toolbox: while the tester picks a tool file, a temporary item of this
// class carries the chosen file (as its source location) through its property sheet. Scripts
// written by older versions may hold such items; they load, keep everything they store and play
// as nothing (the item finishes at once).

#include "core/engine/Playable.h"

#include <string_view>

namespace ostrel {

class ExternalItem : public Playable {
    OSTREL_DECLARE_SERIAL(ExternalItem)
public:
    static constexpr std::wstring_view ITEM_TYPE = L"ExternalItem";

    ExternalItem();
    explicit ExternalItem(ScriptDocument* document);
    ~ExternalItem() override;

    bool isActive() override { return true; }
    PlayStatus getStatus() override { return PLAY_STATUS_NONE; }
    // Plays nothing: done at once.
    bool execute() override { return true; }

private:
    static void declareProperties(ExternalItem& first);
};

} // namespace ostrel
