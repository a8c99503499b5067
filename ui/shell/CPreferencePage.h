#pragma once
// A preference page on the sheet framework, built from the page's rows of the control table: it
// fills its controls from the preference store when first shown, marks itself modified on any
// change, and on Apply (or OK) checks its values and then writes them to the store only. Values
// reach the settings file when the sheet closes (Preferences::save), so Cancel writes back what
// the sheet opened with. GUI thread only.

#include "app/shell/PreferenceRules.h"
#include "ui/shell/PreferenceControls.h"
#include "ui/toolkit/CBasePropertyPage.h"

#include <functional>
#include <map>
#include <optional>
#include <string>

class QAbstractButton;
class QButtonGroup;
class QListWidget;

namespace ostrel {

class Preferences;
class PreferencePage;

class CPreferencePage : public CBasePropertyPage {
    Q_OBJECT
public:
    // Chooses a file or folder for a control with a browse button: the path, or nothing when the
    // user cancelled.
    using PathChooser = std::function<std::optional<QString>(
        prefs::ControlKind kind, const QString& title, const QString& current, const QString& filter)>;
    // Decides whether the values about to be applied are taken; a message of the verdict is shown.
    using ApplyCheck = std::function<prefs::ApplyVerdict(const CPreferencePage& page)>;
    // Runs after the values went to the store.
    using AfterApply = std::function<void(const CPreferencePage& page)>;

    // `definition` names the page (dialog id, caption); `store` must outlive the page.
    CPreferencePage(
        const PreferencePage& definition, Preferences& store, PathChooser chooser, QWidget* parent = nullptr);
    ~CPreferencePage() override;

    void setApplyCheck(ApplyCheck check) { m_applyCheck = std::move(check); }
    void setAfterApply(AfterApply after) { m_afterApply = std::move(after); }
    // A push button below the controls; disabled when `run` is empty (what it acts on is missing).
    QAbstractButton* addButton(const QString& text, const QString& objectName, std::function<void()> run);

    // What the controls hold now, by preference name (before Apply takes it).
    [[nodiscard]] int controlInt(std::wstring_view name) const;
    [[nodiscard]] std::wstring controlString(std::wstring_view name) const;
    // What the store held when the page was filled.
    [[nodiscard]] int openedInt(std::wstring_view name) const;

protected:
    bool onInitDialog() override;
    bool onApply() override;

private:
    struct Control {
        prefs::ControlRow row;
        QWidget* widget = nullptr; // the value's control (null for radio buttons)
        QButtonGroup* group = nullptr; // Radio
        QListWidget* list = nullptr; // FilterList
        std::vector<QWidget*> parts; // everything that the enabling check box switches
    };

    void buildControls();
    void addControl(const prefs::ControlRow& row);
    void addFilterList(Control& control, QWidget* box);
    void browse(const Control& control);
    void fill(Control& control);
    void store(const Control& control);
    void updateEnabling();
    void changed();

    Preferences& m_store;
    PathChooser m_chooser;
    ApplyCheck m_applyCheck;
    AfterApply m_afterApply;
    std::map<std::wstring, Control, std::less<>> m_controls;
    std::map<std::wstring, int, std::less<>> m_openedInts;
    bool m_filling = false;
};

} // namespace ostrel
