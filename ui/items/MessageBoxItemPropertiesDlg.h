#pragma once
// The "Message Box" page: the message a page's box must show, the answer to give it, whether the
// message is a regular expression, how long the answer shows (seconds, variables allowed) and
// whether the item answers every matching box until play leaves its scope. A box recorded under a
// response is shown with every control disabled. GUI thread only.

#include "ui/toolkit/CBasePropertyPage.h"

#include <string_view>

class QCheckBox;
class QLineEdit;
class QRadioButton;

namespace ostrel {

class MessageBoxItem;

class MessageBoxItemPropertiesDlg : public CBasePropertyPage {
    Q_OBJECT
public:
    static constexpr int TEMPLATE_ID = 411;
    static constexpr std::wstring_view DESCRIPTION_TEXT
        = L"MessageBox items program Ostrel to provide the response that you specify to Message and Confirmation "
          L"boxes that match the message you specify.";
    static constexpr std::wstring_view MESSAGE_TIP
        = L"The text of the message this MessageBox applies to.  When playing,\r\nthe Message Box Item will provide "
          L"the response you specify only\r\nto Message Boxes that match this message.";
    static constexpr std::wstring_view RESPONSE_TIP = L"The response provided to the Message Box";
    static constexpr std::wstring_view REGEX_TIP
        = L"Check this box to use the Message Box Text as a regular expression when matching messages in playback";
    static constexpr std::wstring_view WAIT_TIP
        = L"The time in seconds that the Message Box will display for in playback.   You can enter variables here, "
          L"but you may receive playback warnings if the evaluated expression does not yield an integer on playback.";

    // `item` must outlive the page.
    MessageBoxItemPropertiesDlg(MessageBoxItem& item, QWidget* parent = nullptr);
    ~MessageBoxItemPropertiesDlg() override;

protected:
    bool onInitDialog() override;
    bool onApply() override;

private:
    MessageBoxItem& m_item;
    QLineEdit* m_message = nullptr;
    QRadioButton* m_ok = nullptr;
    QRadioButton* m_cancel = nullptr;
    QCheckBox* m_useRegex = nullptr;
    QLineEdit* m_waitSeconds = nullptr;
    QCheckBox* m_cascade = nullptr;
};

} // namespace ostrel
