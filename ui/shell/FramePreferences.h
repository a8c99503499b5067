#pragma once
// The main window's preference sheet: runs it over the store and gives the window's parts what an
// applied page changes (the address bar's history cleared, the document's views told of new
// settings, the results listener moved to a new port). A collaborator of the window. GUI thread
// only.

#include <string>

namespace ostrel {

class BuiltInVariables;
class CMainFrame;
class Preferences;

class FramePreferences {
public:
    // All must outlive the sheet's run; without `builtIns` the sheet has no "Variables" page.
    FramePreferences(CMainFrame& frame, Preferences& preferences, BuiltInVariables* builtIns);

    // Runs the sheet modally (opening on the page of that caption) and saves the store.
    void show(const std::wstring& startPage);

private:
    CMainFrame& m_frame;
    Preferences& m_preferences;
    BuiltInVariables* m_builtIns;
};

} // namespace ostrel
