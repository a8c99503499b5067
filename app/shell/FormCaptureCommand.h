#pragma once
// Capture Form (its tool bar button, and Ctrl+Alt+F in the browser view): the form that holds the
// focused field of the active browser's page becomes a form populator at the end of the recording
// step, with a value for each of its fields as the page shows them now (hidden fields left out).
// The populator names the form when the name finds that form first on the page, else gives its
// position among the page's forms (frames included). A focused field that belongs to no form
// captures every such field of the page as the anonymous form. Adding it can be undone. Runs on
// the thread that owns the document.

#include <memory>
#include <string_view>

namespace log4cpp {
class Category;
}

namespace ostrel {

class Browser;
class FormPopulator;
class PlayDocument;
class RecordingHost;

class FormCaptureCommand {
public:
    static constexpr std::wstring_view NO_STEP = L"Form populator not captured because no recording step found.";
    static constexpr std::wstring_view CAPTURE_FAILED = L"Unable to capture form populator: %s";
    static constexpr std::wstring_view NO_FORM = L"No suitable form or element found";
    static constexpr std::wstring_view NO_ACTIVE_FRAME = L"The active frame could not be determined";

    FormCaptureCommand(PlayDocument& document, RecordingHost& recording);

    // The command: the populator added, or null (the reason logged or shown).
    FormPopulator* run();
    // The populator for the form of the page's focused field; throws GenericException NO_FORM
    // when the focus is on no form field, NO_ACTIVE_FRAME without a page.
    [[nodiscard]] std::unique_ptr<FormPopulator> capture(Browser& browser);

    static log4cpp::Category& log;

private:
    PlayDocument& m_document;
    RecordingHost& m_recording;
};

} // namespace ostrel
