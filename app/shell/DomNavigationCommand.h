#pragma once
// "Add to Script > Navigation" of a DOM inspector node: a click on the node's element, as
// recording would have captured it, added at the end of the recording step. Undoable.
// Runs on the thread that owns the document.

#include <string_view>

namespace log4cpp {
class Category;
}

namespace ostrel {

class Browser;
class Navigation;
class PlayDocument;
class RecordingHost;
struct DomPlace;

class DomNavigationCommand {
public:
    static constexpr std::wstring_view NO_STEP = L"Unable to add navigation: no recording step available";
    static constexpr std::wstring_view NOT_CAPTURED
        = L"Ostrel was unable to create a Navigation for the specified element.";

    // The navigation added, or null (reported) when the element has gone, cannot be told apart or
    // there is no recording step.
    static Navigation* run(PlayDocument& document, RecordingHost& recording, Browser& browser, const DomPlace& place);

    static log4cpp::Category& log;
};

} // namespace ostrel
