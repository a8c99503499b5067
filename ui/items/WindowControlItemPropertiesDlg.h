#pragma once
// The "Window Control" page: which window to close (the active or target one, every popup, none)
// and which to focus (the main window, a named one, none). GUI thread only.

#include "ui/toolkit/CBasePropertyPage.h"

#include <string_view>

class QLineEdit;
class QRadioButton;

namespace ostrel {

class WindowControlItem;

class WindowControlItemPropertiesDlg : public CBasePropertyPage {
    Q_OBJECT
public:
    static constexpr int TEMPLATE_ID = 407;
    static constexpr std::wstring_view INTRO_TEXT = L"The Window Control tool allows you to close or focus any open "
                                                    L"browser window as part of your script.";
    static constexpr std::wstring_view TARGET_TEXT
        = L"By default the active browser window is closed. To close another window, set the target window under "
          L"the playing properties. A name that no browser window has names a window of the desktop by its title "
          L"or class.";

    // `item` must outlive the page.
    WindowControlItemPropertiesDlg(WindowControlItem& item, QWidget* parent = nullptr);
    ~WindowControlItemPropertiesDlg() override;

protected:
    bool onInitDialog() override;
    bool onApply() override;

private:
    void updateControls();

    WindowControlItem& m_item;
    QRadioButton* m_close[3] {};
    QRadioButton* m_focus[3] {};
    QLineEdit* m_windowName = nullptr;
};

} // namespace ostrel
