#pragma once
// Our mouse-over and mouse-down listeners for pages being recorded: installed in a frame, they
// report each event's element as a snapshot (the browse event's fields, the element's parent, the
// script that finds the element again), taken in the page the moment the event happens, so the
// program gets the element as data from every frame, those of other origins included. The same
// listeners report the forms of their frame whenever the tester types, changes a field or presses
// the mouse (before the press itself), so the forms as the tester left them are known even when
// the page is gone by the time the program reads its reports; and a click on a "javascript:" link
// (which loads nothing the network sees) with its address; and the entries of a form that
// uploads files as it is submitted (the network reports such a body without its parts). Reports
// go to a binding of the page's
// DevTools session; whatever arrives there is outside input.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace ostrel {

class BrowseEvent;

struct PageEventReport {
    enum class Kind { MouseOver, MouseDown, Forms, JavascriptLink, Upload };
    Kind kind = Kind::MouseOver;
    std::shared_ptr<BrowseEvent> event; // MouseOver and MouseDown: never null
    std::string formsJson; // Forms: the frame's forms, as frameFormsExpression gives them
    std::wstring url; // JavascriptLink: the link's address
    std::string entriesJson; // Upload: the form's entries, as formEntriesFunction gives them
};

class PageEventHook {
public:
    // The name of the window function the listeners report through.
    static const char* const BINDING;
    // The script that installs the listeners in a frame; running it again in the same document
    // does nothing.
    [[nodiscard]] static std::wstring script();
    // A report as the page sent it; none for anything else.
    [[nodiscard]] static std::optional<PageEventReport> parseReport(std::string_view payload);
};

} // namespace ostrel
