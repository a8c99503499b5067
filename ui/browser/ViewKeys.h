#pragma once
// The keys the embedded view takes for the program before its page sees them, and what each asks
// the program to do. Decided here, without a widget; the view only forwards its key presses.

#include <Qt>

#include <cstdint>
#include <optional>

namespace ostrel {

enum class ViewKeyCommand : std::uint8_t {
    ReplayStep, // Ctrl+Shift+Enter
    StartPlaying, // Ctrl+Alt+Enter, Shift not held
    ReplayItem, // Ctrl+Enter
    Rewind, // Ctrl+Shift+Left
    CaptureForm, // Ctrl+Alt+F
    CaptureMouseClick, // Ctrl+Alt+M
    PlayNextItem, // F6, Ctrl not held
};

// The command a key press asks for, the first rule that matches in the order above; none for a
// key the page keeps.
[[nodiscard]] std::optional<ViewKeyCommand> viewKeyCommand(int key, Qt::KeyboardModifiers modifiers);
// The line logged when the command's key is taken.
[[nodiscard]] const wchar_t* viewKeyLogText(ViewKeyCommand command);

} // namespace ostrel
