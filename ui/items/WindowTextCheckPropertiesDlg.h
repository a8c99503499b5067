#pragma once
// The "Window Caption Check" page: the caption to look for (plain or a regular expression), where
// to look (inside the browser, or in another window named by its title, "Desktop" for all) and
// the kind of element meant. An empty caption is refused. GUI thread only.

#include "ui/toolkit/CBasePropertyPage.h"

#include <string_view>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QRadioButton;

namespace ostrel {

class WindowTextCheck;

class WindowTextCheckPropertiesDlg : public CBasePropertyPage {
    Q_OBJECT
public:
    static constexpr int TEMPLATE_ID = 432;
    static constexpr std::wstring_view BLANK_TEXT
        = L"Please enter a non-blank value for the window text to search for!";

    // `check` must outlive the page.
    WindowTextCheckPropertiesDlg(WindowTextCheck& check, QWidget* parent = nullptr);
    ~WindowTextCheckPropertiesDlg() override;

protected:
    bool onInitDialog() override;
    bool onApply() override;

private:
    void updateControls();

    WindowTextCheck& m_check;
    QLineEdit* m_text = nullptr;
    QRadioButton* m_inBrowser = nullptr;
    QRadioButton* m_otherWindow = nullptr;
    QCheckBox* m_useRegex = nullptr;
    QLineEdit* m_windowName = nullptr;
    QComboBox* m_elementKind = nullptr;
};

} // namespace ostrel
