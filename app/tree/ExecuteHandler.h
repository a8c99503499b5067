#pragma once
// The node of a script item that runs JScript in the page: its name is the label, its image the
// one it was made with (the usual script image without one); Play runs it once. Its sheet is
// resizable: the script editor grows with it.

#include "app/tree/ItemHandler.h"

namespace ostrel {

class Execute;

class ExecuteHandler : public ItemHandler {
public:
    static constexpr int PAGE_ID = 183;
    static constexpr unsigned MENU_ID = 166;
    static constexpr int IMAGE = 17;

    ExecuteHandler(HandlerFactory& factory, Execute& execute);
    [[nodiscard]] int getImageIndex() override;
    [[nodiscard]] const std::wstring& getLabel() override;
    [[nodiscard]] unsigned getMenuId() override { return MENU_ID; }
    // Play; nothing else of its own.
    bool onCommand(unsigned command) override;
    [[nodiscard]] int createPropertiesPage() override { return PAGE_ID; }

private:
    Execute& m_execute;
};

} // namespace ostrel
