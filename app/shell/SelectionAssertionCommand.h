#pragma once
// Add Assertion for Selection and Add Inverse Assertion: the markup the tester selected in the
// active browser's page becomes an assertion at the end of the recording step, holding one content
// check for it ("Contains", or "Does Not Contain" for the inverse). The selected markup rarely
// stands in the page's source as the browser serialises it, so tags are peeled off its ends until
// the page holds what is left; the assertion is added even when nothing is found, with a warning.
// Adding it can be undone. Runs on the thread that owns the document.

#include <functional>
#include <string>
#include <string_view>

namespace log4cpp {
class Category;
}

namespace ostrel {

class Assertion;
class PlayDocument;
class RecordingHost;

class SelectionAssertionCommand {
public:
    enum class Inverse { No, Yes };

    static constexpr std::wstring_view NO_STEP = L"Unable to create assertion from selection: no recording step active";
    static constexpr std::wstring_view NO_FRAME = L"No suitable text selection found to add assertion";
    static constexpr std::wstring_view NO_SELECTION
        = L"No selected text was found in the active browser window.\r\n\r\nPlease select some text and try again.";
    static constexpr std::wstring_view CREATING = L"Creating Assertion from selected text: %s";
    static constexpr std::wstring_view NOT_NARROWED
        = L"Ostrel was unable to generate an Assertion expression\n\rfrom the content you selected.  You may need to "
          L"manually modify\r\nthe assertion to make it work.";
    static constexpr std::wstring_view FIND_FAILED = L"Error while finding assertion text: 0x%x (%s)";

    // What the narrowing ended with: the last pattern tried and whether the page holds it.
    struct Narrowed {
        std::wstring pattern;
        bool found = false;
    };
    using Finder = std::function<bool(const std::wstring& pattern)>;

    SelectionAssertionCommand(PlayDocument& document, RecordingHost& recording);

    // The command; the assertion added, or null when there was no step, page or selection.
    Assertion* run(Inverse inverse);

    // Peels tags off the selected markup until `found` answers true: first the whole text, then
    // without its opening tag, then (when only a closing tag follows the last "<") the text before
    // that tag, then the text between the first ">" and the last "<", and so on inwards.
    [[nodiscard]] static Narrowed narrow(const std::wstring& html, const Finder& found);

    static log4cpp::Category& log;

private:
    PlayDocument& m_document;
    RecordingHost& m_recording;
};

} // namespace ostrel
