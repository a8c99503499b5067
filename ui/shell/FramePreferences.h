#pragma once
// The main window's preference sheet: runs it over the store and gives the window's parts what an
// applied page changes (the address bar's history cleared, the document's views told of new
// settings, the results listener moved to a new port). A collaborator of the window. GUI thread
// only.

#include <string>

class QWidget;

namespace ostrel {

class BuiltInVariables;
class ScriptDocument;
class FrameBrowserPane;
class Preferences;

class FramePreferences {
public:
    // The sheet is modal over `window`; what it applies reaches `document` and the browser pane's
    // view and address bar. All must outlive the sheet's run; without `builtIns` the sheet has no
    // "Variables" page.
    FramePreferences(QWidget& window, ScriptDocument& document, FrameBrowserPane& browser, Preferences& preferences,
        BuiltInVariables* builtIns);

    // Runs the sheet modally (opening on the page of that caption) and saves the store.
    void show(const std::wstring& startPage);

private:
    QWidget& m_window;
    ScriptDocument& m_document;
    FrameBrowserPane& m_browser;
    Preferences& m_preferences;
    BuiltInVariables* m_builtIns;
};

} // namespace ostrel
