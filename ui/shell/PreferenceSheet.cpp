/*
 * Builds the preference sheet from the store's page definitions and connects applied pages to the
 * running program. run() is the whole path: create() fills in missing hooks and adds the pages,
 * exec() shows them, and saveAfterSheet() writes the store. Ordinary pages pass through
 * addBehaviour(), which picks extra checks and follow-up steps by the page's caption. Those steps
 * hold a reference to the store and their own copies of the hooks, so the store must stay alive as
 * long as the sheet.
 */
#include "ui/shell/PreferenceSheet.h"

#include "app/shell/PreferenceTable.h"
#include "app/shell/Preferences.h"
#include "base/Logging.h"
#include "core/model/MessagePresenter.h"
#include "core/model/MiscUtils.h"
#include "ui/shell/BuiltInVariableDlg.h"
#include "ui/shell/RecordSettingsDlg.h"
#include "ui/toolkit/CResizablePropertySheet.h"
#include "ui/toolkit/SaveFileDialog.h"

#include <QFileDialog>

namespace ostrel {

namespace {

log4cpp::Category& sheetLog = logCategory("PreferenceSheet");

std::optional<QString> choosePathInDialog(
    QWidget* parent, prefs::ControlKind kind, const QString& title, const QString& current, const QString& filter)
{
    QString chosen;
    // `filter` plays no part for a folder, and every kind other than Folder and SaveFile gets the
    // dialog for opening a file.
    switch (kind) {
    case prefs::ControlKind::Folder:
        chosen = QFileDialog::getExistingDirectory(parent, title, current);
        break;
    case prefs::ControlKind::SaveFile:
        chosen = MiscUtils::askSaveFileName(parent, title, current, filter);
        break;
    default:
        chosen = QFileDialog::getOpenFileName(parent, title, current, filter);
        break;
    }
    // The dialogs return an empty string when cancelled; nullopt lets the caller tell that from a
    // chosen path.
    if (chosen.isEmpty())
        return std::nullopt;
    return chosen;
}

// What the pages of the store do beyond moving their values.
void addBehaviour(CPreferencePage& page, Preferences& store, const PreferenceSheetHooks& hooks)
{
    // Pages with a caption not named below, such as "Programs", only move their values.
    const std::wstring caption = page.getCaption().toStdWString();
    if (caption == prefs::GENERAL) {
        // The check gets both the count the sheet opened with and the one now in the control.
        page.setApplyCheck([](const CPreferencePage& values) {
            return prefs::checkRecentFileCount(values.openedInt(prefs::MRU_SIZE), values.controlInt(prefs::MRU_SIZE));
        });
        page.addButton(QObject::tr("Clear History"), QStringLiteral("Clear History"), hooks.clearHistory);
    } else if (caption == prefs::PLAYING) {
        // The hooks are captured by value, since the step runs long after this function has
        // returned.
        page.setAfterApply([hooks](const CPreferencePage& values) {
            if (hooks.playingApplied)
                hooks.playingApplied();
            // Opened with 5000 and applied with 5001, the port counts as changed; applying the
            // page with 5000 again leaves the listener alone.
            const bool portChanged
                = values.controlInt(prefs::RESULTS_LISTENER_PORT) != values.openedInt(prefs::RESULTS_LISTENER_PORT);
            if (portChanged && hooks.listenerPortChanged)
                hooks.listenerPortChanged();
        });
    } else if (caption == prefs::DEVELOPER_SETTINGS) {
        page.setAfterApply([hooks](const CPreferencePage&) {
            if (hooks.developerSettingsApplied)
                hooks.developerSettingsApplied();
        });
    } else if (caption == prefs::LOGGING) {
        page.setApplyCheck([](const CPreferencePage& values) {
            return prefs::checkLogLocation(
                values.controlInt(prefs::ENABLE_LOGGING) != 0, values.controlString(prefs::LOGFILE_LOCATION));
        });
        // The new threshold takes effect at once, so the page's values are written at once too.
        page.setAfterApply([&store, hooks](const CPreferencePage& values) {
            // The trimmed text goes into the store before savePage() writes the page, so the saved
            // location and the one passed to logging below are the same.
            const std::wstring location = prefs::trimmedLocation(values.controlString(prefs::LOGFILE_LOCATION));
            static_cast<void>(store.setString(prefs::LOGFILE_LOCATION, location));
            static_cast<void>(store.savePage(prefs::LOGGING));
            const bool enabled = values.controlInt(prefs::ENABLE_LOGGING) != 0;
            const int threshold = values.controlInt(prefs::LOG_THRESHOLD);
            // A host with its own hook takes over the set-up entirely; otherwise logging is
            // configured right here.
            if (hooks.loggingApplied)
                hooks.loggingApplied(enabled, threshold, location);
            else
                static_cast<void>(configureLogging(enabled, threshold, location));
        });
    }
}

} // namespace

std::unique_ptr<CResizablePropertySheet> PreferenceSheet::create(Preferences& store, BuiltInVariables* variables,
    PreferenceSheetHooks hooks, QWidget* parent, const std::wstring& startPage)
{
    auto sheet = std::make_unique<CResizablePropertySheet>(CAPTION, parent);
    sheet->setObjectName(QStringLiteral("PreferenceSheet"));
    // The default chooser needs the sheet as its dialogs' parent, and a plain pointer leaves
    // ownership with the returned unique_ptr.
    CResizablePropertySheet* owner = sheet.get();
    if (!hooks.choosePath)
        hooks.choosePath
            = [owner](prefs::ControlKind kind, const QString& title, const QString& current, const QString& filter) {
                  return choosePathInDialog(owner, kind, title, current, filter);
              };
    if (!hooks.editVariable)
        hooks.editVariable = &BuiltInVariableDlg::edit;
    int start = 0;
    for (const auto& definition : store.getPages()) {
        // The page count before adding is the index the page is about to get: with two pages
        // present, it becomes page 2. An unknown or empty caption leaves 0, the first page.
        if (definition->getCaption() == startPage)
            start = sheet->getPageCount();
        // This page edits the built-in variables instead of store values, so it skips
        // addBehaviour().
        if (definition->getCaption() == prefs::VARIABLES) {
            if (variables)
                sheet->addPage(new VariablesPreferencesDlg(*variables, hooks.editVariable, hooks.activeDocument));
            continue;
        }
        auto* page = definition->getCaption() == RecordSettingsDlg::CAPTION
            ? new RecordSettingsDlg(*definition, store, hooks.choosePath)
            : new CPreferencePage(*definition, store, hooks.choosePath);
        addBehaviour(*page, store, hooks);
        sheet->addPage(page);
    }
    // Set last, because the index refers to a page that has to be in the sheet already.
    sheet->setActivePage(start);
    return sheet;
}

bool PreferenceSheet::saveAfterSheet(Preferences& store)
{
    // A failed save is logged, shown and turned into false, so callers of run() need no handler
    // for it.
    try {
        store.save();
        return true;
    } catch (const std::exception& e) {
        const std::wstring text = MiscUtils::getErrorMessage(e);
        logError(sheetLog, L"%s", text);
        static_cast<void>(MiscUtils::showMessage(text, MessageStyle::OK | MessageStyle::ICON_ERROR));
        return false;
    }
}

bool PreferenceSheet::run(Preferences& store, BuiltInVariables* variables, PreferenceSheetHooks hooks, QWidget* parent,
    const std::wstring& startPage)
{
    const auto sheet = create(store, variables, std::move(hooks), parent, startPage);
    // The result is ignored on purpose: the save follows on OK and on Cancel alike.
    sheet->exec();
    return saveAfterSheet(store);
}

} // namespace ostrel
