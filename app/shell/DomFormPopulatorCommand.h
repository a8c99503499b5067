#pragma once
// "Add to Script > Form Populator" of a form node of the page's DOM tree: the form becomes a form
// populator at the end of the recording step, with a value for each of its fields as the page
// shows them now. The populator names the form when it has a name, else gives its position among
// the page's forms (the top document's, then its frames' in order). Adding it can be undone.
// Runs on the thread that owns the document.

#include <string_view>

namespace log4cpp {
class Category;
}

namespace ostrel {

class Browser;
class FormPopulator;
class PlayDocument;
class RecordingHost;
struct DomPlace;

class DomFormPopulatorCommand {
public:
    static constexpr std::wstring_view NOT_A_FORM
        = L"An error occurred creating a Form Populator from the Form Element you selected. \r\n\r\nIt may be that "
          L"the page has changed since the element was generated.";

    // The populator added, or null: NOT_A_FORM shown when the place holds no form (any more), or
    // nothing added without a recording step.
    static FormPopulator* run(PlayDocument& document, RecordingHost& recording, Browser& browser, const DomPlace& form);

    static log4cpp::Category& log;
};

} // namespace ostrel
