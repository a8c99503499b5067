#pragma once
// The sheet "Ostrel Preferences": a page per page of the preference store, in the store's order,
// the "Variables" page over the built-in variables among them. What an applied page changes in
// the running program goes through the hooks, so the sheet knows no window. Running the sheet
// saves the store however it was closed: Cancel writes back what the sheet opened with. GUI
// thread only.

#include "ui/shell/CPreferencePage.h"
#include "ui/shell/VariablesPreferencesDlg.h"

#include <functional>
#include <memory>
#include <string>

class QWidget;

namespace ostrel {

class BuiltInVariables;
class CResizablePropertySheet;
class Preferences;

struct PreferenceSheetHooks {
    CPreferencePage::PathChooser choosePath; // the standard file dialogs when empty
    VariablesPreferencesDlg::Editor editVariable; // BuiltInVariableDlg when empty
    VariablesPreferencesDlg::ActiveDocument activeDocument;
    // "General": empties the address bar's history; the button is disabled without it.
    std::function<void()> clearHistory;
    // "Playing" applied: browsers re-read their download and dialog settings.
    std::function<void()> playingApplied;
    // "Playing" applied with another results-listener port than the sheet opened with.
    std::function<void()> listenerPortChanged;
    // "Developer Settings" applied: the views take the new document root and server log.
    std::function<void()> developerSettingsApplied;
    // "Logging" applied (its values already written to the settings): logging is set up anew.
    std::function<void(bool enabled, int threshold, const std::wstring& location)> loggingApplied;
};

class PreferenceSheet {
public:
    static inline const QString CAPTION = QStringLiteral("Ostrel Preferences");

    // The sheet, not yet shown, opening on the page of caption `startPage` (the first when empty).
    // `store` and `variables` must outlive it; without `variables` there is no "Variables" page.
    [[nodiscard]] static std::unique_ptr<CResizablePropertySheet> create(Preferences& store,
        BuiltInVariables* variables, PreferenceSheetHooks hooks, QWidget* parent, const std::wstring& startPage = {});

    // Runs the sheet modally, then saves the store. False when the save failed (reported).
    static bool run(Preferences& store, BuiltInVariables* variables, PreferenceSheetHooks hooks, QWidget* parent,
        const std::wstring& startPage = {});
    // The save that follows the sheet, whatever closed it.
    static bool saveAfterSheet(Preferences& store);
};

} // namespace ostrel
