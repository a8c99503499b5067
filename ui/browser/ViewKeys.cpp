/*
 * Maps a key press to a program command by testing rules in a fixed order, and gives each command
 * its log line. Modifiers a rule does not name are ignored, so the order decides when several
 * rules fit.
 */
#include "ui/browser/ViewKeys.h"

namespace ostrel {

std::optional<ViewKeyCommand> viewKeyCommand(int key, Qt::KeyboardModifiers modifiers)
{
    const bool ctrl = modifiers.testFlag(Qt::ControlModifier);
    const bool shift = modifiers.testFlag(Qt::ShiftModifier);
    const bool alt = modifiers.testFlag(Qt::AltModifier);
    // Return is the main key and Enter the one on the keypad; both count.
    const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
    // Ctrl+Shift+Alt+Enter fits all three Enter rules and gives ReplayStep. The plain Ctrl rule
    // must stay last, or it would take the other two.
    if (enter && ctrl && shift)
        return ViewKeyCommand::ReplayStep;
    if (enter && ctrl && alt)
        return ViewKeyCommand::StartPlaying;
    if (enter && ctrl)
        return ViewKeyCommand::ReplayItem;
    if (key == Qt::Key_Left && ctrl && shift)
        return ViewKeyCommand::Rewind;
    if (key == Qt::Key_F && ctrl && alt)
        return ViewKeyCommand::CaptureForm;
    if (key == Qt::Key_M && ctrl && alt)
        return ViewKeyCommand::CaptureMouseClick;
    // Shift+F6 and Alt+F6 match as well; only Ctrl leaves F6 to the page.
    if (key == Qt::Key_F6 && !ctrl)
        return ViewKeyCommand::PlayNextItem;
    return std::nullopt;
}

const wchar_t* viewKeyLogText(ViewKeyCommand command)
{
    switch (command) {
    case ViewKeyCommand::ReplayStep:
        return L"Ctrl-Shift-Enter key pushed - Replaying current step.";
    case ViewKeyCommand::StartPlaying:
        return L"Ctrl-Alt-Enter key pushed - Starting Playing.";
    case ViewKeyCommand::ReplayItem:
        return L"Ctrl-Enter key pushed - Replaying current item.";
    case ViewKeyCommand::Rewind:
        return L"Ctrl-Shift+Left key pushed - Rewinding current item.";
    case ViewKeyCommand::CaptureForm:
        return L"Ctrl-Alt-F key pushed - Recording Form Field.";
    case ViewKeyCommand::CaptureMouseClick:
        return L"Ctrl-Alt-M key pushed - Recording Mouse Click.";
    case ViewKeyCommand::PlayNextItem:
        return L"F6 key pushed - single stepping to next item.";
    }
    // Reached only for a value outside the enumeration.
    return L"";
}

} // namespace ostrel
