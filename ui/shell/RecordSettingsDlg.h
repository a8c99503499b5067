#pragma once
// The "Recording" preference page: what recording takes and leaves out, in this order: JavaScript
// requests, passive navigations and how long to wait for them, the in-memory capture size,
// XMLHttpRequests as top-level requests, the record filters and the masking of generated ids in
// form field names. Its controls come from the preference page table; Apply makes edited record
// filters apply to the next browse at once. GUI thread only.

#include "ui/shell/CPreferencePage.h"

#include <string_view>

namespace ostrel {

class RecordSettingsDlg : public CPreferencePage {
    Q_OBJECT
public:
    static constexpr std::wstring_view CAPTION = L"Recording";

    // `definition` is the store's "Recording" page; `store` must outlive the page.
    RecordSettingsDlg(
        const PreferencePage& definition, Preferences& store, PathChooser chooser, QWidget* parent = nullptr);
    ~RecordSettingsDlg() override;
};

} // namespace ostrel
