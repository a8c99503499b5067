#pragma once
// Add Variable Setter for Selection: the text the tester selected in the active browser's page
// becomes a regular-expression variable setter at the end of the recording step, its expression
// a character class of the selection's kinds of characters that finds the selection first in the
// page (widened by the characters around it in its sentence when a plain class finds other text
// first). The tester checks the setter in its sheet: on OK the variable "New Variable" (or the name
// chosen) is defined with the selected text and linked automatically, and adding the setter can be
// undone; on Cancel nothing is left. Runs on the thread that owns the document.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace log4cpp {
class Category;
}

namespace ostrel {

class Browser;
class PlayDocument;
class RecordingHost;
class VariableHost;
class VariableSetter;
struct FrameId;

class SelectionSetterCommand {
public:
    static constexpr std::wstring_view NEW_VARIABLE_NAME = L"New Variable";
    static constexpr std::wstring_view NO_ACTIVE_FRAME = L"Failed to find active frame in browser";
    static constexpr std::wstring_view NO_EXPRESSION
        = L"Ostrel was unable to generate an expression that could capture your selection.  Try reselecting the "
          L"text and try again.";
    static constexpr std::wstring_view MATCHES_OTHER_TEXT
        = L"Ostrel was able to create a Variable Setter that matched your text, but it matched other text on the "
          L"page too.   You'll need to adjust the expression created to match more uniquely.";
    static constexpr std::wstring_view CREATE_FAILED
        = L"A problem occurred creating a Variable Setter for the text you selected:\r\n\r\n%s";

    SelectionSetterCommand(PlayDocument& document, RecordingHost& recording, VariableHost& variables);

    // The command. Without a recording step it does nothing; a page without a frame to read throws
    // GenericException NO_ACTIVE_FRAME; a selection no expression captures is reported in a
    // message and leaves the script as it was. True when a setter was added.
    bool run();

    // The setter for the frame's selection, searching as `sourceType` says; `selection` gets the
    // selected text, trimmed. Throws GenericException when there is no selection or no expression
    // finds it.
    [[nodiscard]] std::unique_ptr<VariableSetter> build(
        Browser& browser, const FrameId& frame, std::int32_t sourceType, std::wstring& selection);

    // The frame whose document holds the selection: the innermost one that has the focus, else
    // the first (in document order) with selected text, else the top document. None without a page.
    [[nodiscard]] static std::optional<FrameId> findActiveFrame(Browser& browser);
    // The character that stands beside a captured selection in an expression, escaped when the
    // expression would read it as syntax.
    [[nodiscard]] static std::wstring contextCharacter(wchar_t character);

    static log4cpp::Category& log;

private:
    PlayDocument& m_document;
    RecordingHost& m_recording;
    VariableHost& m_variables;
};

} // namespace ostrel
