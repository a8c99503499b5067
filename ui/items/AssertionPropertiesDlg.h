#pragma once
// The "Assertion Properties" page: what a failure does (alert, mark failed, ignore), whether it
// cascades, where play continues, the screenshot options, duplicates and the wait for the
// assertion to pass. GUI thread only.

#include "app/items/checks/AssertionHandler.h"
#include "app/browserhost/JumpActionChoices.h"
#include "ui/toolkit/CBasePropertyPage.h"

#include <string_view>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QSpinBox;

namespace ostrel {

class Assertion;

class AssertionPropertiesDlg : public CBasePropertyPage {
    Q_OBJECT
public:
    static constexpr int TEMPLATE_ID = AssertionHandler::DESCRIPTION.pageId;
    static constexpr int MAX_WAIT_SECONDS = 3000;
    static constexpr std::wstring_view SCALING_RANGE_TEXT
        = L"Please enter a value between 1 and 200 for scaling percentage.";

    // `assertion` must outlive the page.
    AssertionPropertiesDlg(Assertion& assertion, QWidget* parent = nullptr);
    ~AssertionPropertiesDlg() override;

protected:
    bool onInitDialog() override;
    bool onKillActive() override;
    bool onApply() override;

private:
    void updateControls();

    Assertion& m_assertion;
    JumpActionChoices m_choices;
    QComboBox* m_action = nullptr;
    QCheckBox* m_cascade = nullptr;
    QComboBox* m_continuation = nullptr;
    QCheckBox* m_capture = nullptr;
    QLineEdit* m_scaling = nullptr;
    QCheckBox* m_duplicates = nullptr;
    QCheckBox* m_scroll = nullptr;
    QCheckBox* m_wait = nullptr;
    QSpinBox* m_waitSeconds = nullptr;
};

} // namespace ostrel
