#pragma once
// The DOM pane of the popup windows that the main window's view opens. Each popup frame makes the
// DOM inspector over its own view as its pane and takes the window's keys of the DOM commands
// (DOM Window and the key that opens the pane), which run the window's commands as they do in the
// main window. Those commands work on the popup's pane instead of the window's lower pane while
// the popup is the document's active browser and its frame the active window. GUI thread only.

#include <functional>

namespace ostrel {

class CBrowserView;
class CPopupFrame;
class EditorHost;
class FrameCommands;
class FrameViews;
class PlayDocument;
class RecordingHost;
namespace settings {
class Settings;
}

class PopupDomPane {
public:
    // The window's commands whose keys the popup frame takes.
    static const int COMMANDS[2];

    // What the panes work with: the window's command table, its document with its record side, the
    // editor a node's source opens in, its views and settings; all outlive the popups. `gate` says
    // whether a page call may start now.
    struct Window {
        FrameCommands& commands;
        PlayDocument& document;
        RecordingHost& recording;
        EditorHost& editor;
        FrameViews& views;
        settings::Settings& settings;
        std::function<bool()> gate;
    };

    // Gives `popupFrame` its pane (the DOM inspector over `popup`, built when it opens) and the
    // window's keys of the DOM commands.
    static void equip(const Window& window, CPopupFrame& popupFrame, CBrowserView& popup);

    // Toggles the DOM pane of the popup the tester works in (the document's active browser, its
    // frame the active window): opens it, or closes it unless `keepOpen`. False, and nothing done,
    // when the tester works in no popup.
    [[nodiscard]] static bool toggleActive(PlayDocument& document, bool keepOpen);
};

} // namespace ostrel
