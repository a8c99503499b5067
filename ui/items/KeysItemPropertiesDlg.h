#pragma once
// The "Keys" page: the text to type and, for a background sender, its delay, the caption of the
// window to wait for and the auto focus flag. GUI thread only.

#include "ui/toolkit/CBasePropertyPage.h"

#include <string_view>

class QCheckBox;
class QLineEdit;
class QPlainTextEdit;
class QSpinBox;

namespace ostrel {

class KeysItem;

class KeysItemPropertiesDlg : public CBasePropertyPage {
    Q_OBJECT
public:
    static constexpr int TEMPLATE_ID = 228;
    // The delays the page accepts (one more than its arrows reach).
    static constexpr unsigned MAX_DELAY = 32768;
    static constexpr std::wstring_view BACKGROUND_TIP
        = L"Check this box to make the Keys Item execute in the background\r\nwhile your script continues playing.  "
          L"Use this  when you need to handle a\r\ndialog or popup window that occurs later on that blocks the script "
          L"from executing.";
    static constexpr std::wstring_view DELAY_TIP
        = L"Enter a number of seconds to wait before sending keystrokes here.\r\nThis can allow time for the window "
          L"that you want to send the keystrokes to\r\nto appear and gain the focus.";
    static constexpr std::wstring_view CAPTION_TIP
        = L"Enter the title or caption of the window that you want key strokes to go to here.   Ostrel\r\nwill wait "
          L"for the window to appear and gain focus before sending the keystrokes to it.\r\nLeave blank if you don't "
          L"want to wait for a window.";

    // `item` must outlive the page.
    KeysItemPropertiesDlg(KeysItem& item, QWidget* parent = nullptr);
    ~KeysItemPropertiesDlg() override;

protected:
    bool onInitDialog() override;
    bool onApply() override;

private:
    void updateControls();

    KeysItem& m_item;
    QPlainTextEdit* m_keys = nullptr;
    QCheckBox* m_background = nullptr;
    QLineEdit* m_delay = nullptr;
    QSpinBox* m_delaySpin = nullptr;
    QLineEdit* m_caption = nullptr;
    QCheckBox* m_autoFocus = nullptr;
};

} // namespace ostrel
