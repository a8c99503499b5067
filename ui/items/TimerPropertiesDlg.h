#pragma once
// The "Timer Properties" page: a fixed wait or a random one between two bounds (each an expression
// that may hold variable references) and whether the pause cascades to the following items.
// GUI thread only.

#include "app/items/checks/TimerHandler.h"
#include "ui/toolkit/CBasePropertyPage.h"

#include <string_view>

class QCheckBox;
class QLineEdit;
class QRadioButton;

namespace ostrel {

class Timer;

class TimerPropertiesDlg : public CBasePropertyPage {
    Q_OBJECT
public:
    static constexpr int TEMPLATE_ID = TimerHandler::DESCRIPTION.pageId;
    static constexpr std::wstring_view NOT_POSITIVE_TEXT = L"The wait time you specified was unable to be parsed "
                                                           L"into a positive integer.  Are you sure you want to "
                                                           L"continue?";

    // `timer` must outlive the page.
    TimerPropertiesDlg(Timer& timer, QWidget* parent = nullptr);
    ~TimerPropertiesDlg() override;

protected:
    bool onInitDialog() override;
    bool onApply() override;

private:
    void updateControls();

    Timer& m_timer;
    QRadioButton* m_fixed = nullptr;
    QRadioButton* m_random = nullptr;
    QLineEdit* m_waitMs = nullptr;
    QLineEdit* m_lowerMs = nullptr;
    QLineEdit* m_upperMs = nullptr;
    QCheckBox* m_cascade = nullptr;
};

} // namespace ostrel
