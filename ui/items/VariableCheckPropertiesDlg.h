#pragma once
// The page of a variable check: the variable and the regular expression its value must match,
// with the expression helper tried on the variable's current value. GUI thread only.

#include "ui/toolkit/CBasePropertyPage.h"

class QComboBox;
class QLineEdit;

namespace ostrel {

class VariableCheck;

class VariableCheckPropertiesDlg : public CBasePropertyPage {
    Q_OBJECT
public:
    static constexpr int TEMPLATE_ID = 419;

    // `check` must outlive the page.
    VariableCheckPropertiesDlg(VariableCheck& check, QWidget* parent = nullptr);
    ~VariableCheckPropertiesDlg() override;

protected:
    bool onInitDialog() override;
    bool onApply() override;

private:
    // The expression helper over the current value of the variable named in the page.
    void editExpression();

    VariableCheck& m_check;
    QComboBox* m_variable = nullptr;
    QLineEdit* m_regex = nullptr;
};

} // namespace ostrel
