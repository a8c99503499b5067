#include "ui/shell/RecordSettingsDlg.h"

#include "app/browserhost/RecordFilters.h"

namespace ostrel {

RecordSettingsDlg::RecordSettingsDlg(
    const PreferencePage& definition, Preferences& store, PathChooser chooser, QWidget* parent)
    : CPreferencePage(definition, store, std::move(chooser), parent)
{
    // The compiled filters are dropped with every Apply, the emptied list's included.
    setAfterApply([](const CPreferencePage&) { RecordFilters::invalidate(); });
}

RecordSettingsDlg::~RecordSettingsDlg() = default;

} // namespace ostrel
