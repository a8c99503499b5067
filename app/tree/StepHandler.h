#pragma once
// The node of a step: its label tells repetitions and play progress, its image the step's state
// (recording target, playing, monitored, inherited, disabled); an inherited step (from a test's
// template) shows no children.

#include "app/tree/ItemHandler.h"

namespace ostrel {

class Step;

class StepHandler : public ItemHandler {
public:
    static constexpr unsigned MENU_ID = 154;
    static constexpr unsigned INHERITED_MENU_ID = 430;
    static constexpr Colour DISABLED_GREY = rgb(180, 180, 180);
    enum Image : int {
        IMAGE_IDLE = 0,
        IMAGE_RECORDING = 10,
        IMAGE_PLAYING = 12,
        IMAGE_CHILD_PLAYING = 25,
        IMAGE_MONITORED = 48,
        IMAGE_MONITORED_PLAYING = 49,
        IMAGE_DISABLED = 69,
        IMAGE_INHERITED = 75,
        IMAGE_INHERITED_CHILD_PLAYING = 76,
    };

    StepHandler(HandlerFactory& factory, Step& step);

    [[nodiscard]] const std::wstring& getLabel() override;
    void updateImage(TreeCtrl& ctrl, TreeNode node) override;
    void refreshAll(TreeCtrl& ctrl) override;
    void createTreeItem(TreeCtrl& ctrl, TreeNode parent, TreeNode after) override;
    [[nodiscard]] unsigned getMenuId() override;
    [[nodiscard]] Colour getTextColor() override;
    bool onCommand(unsigned /*command*/) override { return false; }

    // The state image the step's node shows now.
    [[nodiscard]] int computeImage();

private:
    // The engine plays an item inside the step (not the step itself).
    [[nodiscard]] bool isChildPlaying() const;

    Step& m_step;
};

} // namespace ostrel
