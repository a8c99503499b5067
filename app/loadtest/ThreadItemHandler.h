#pragma once
// The node of a thread item: while idle its caption tells the configured ramp, while a load test
// runs the workers' counts by state. Its menu plays the item, stops the workers and records into
// it.

#include "app/tree/ItemHandler.h"

namespace ostrel {

class ThreadItem;

class ThreadItemHandler : public ItemHandler {
public:
    static constexpr int IMAGE = 60;
    static constexpr int IMAGE_RECORDING = 61;
    static constexpr unsigned MENU_ID = 418;
    static constexpr unsigned COMMAND_STOP_THREADS = 32926;
    static constexpr unsigned COMMAND_RECORD_HERE = 32924;

    ThreadItemHandler(HandlerFactory& factory, ThreadItem& item);

    [[nodiscard]] int getImageIndex() override;
    [[nodiscard]] unsigned getMenuId() override { return MENU_ID; }
    // Play, Stop Threads, Record Here.
    bool onCommand(unsigned command) override;
    // The ramp while no worker exists, else the workers' counts by state.
    void updateLabel() override;

private:
    ThreadItem& m_item;
};

} // namespace ostrel
