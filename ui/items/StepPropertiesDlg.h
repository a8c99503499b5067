#pragma once
// The "Step" page: the step's name and how it repeats, a fixed number of times or once for each
// value of a variable (with the variables' automatic increment). GUI thread only.

#include "app/tree/StepHandler.h"
#include "ui/toolkit/CBasePropertyPage.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QRadioButton;

namespace ostrel {

class Step;

class StepPropertiesDlg : public CBasePropertyPage {
    Q_OBJECT
public:
    static constexpr int TEMPLATE_ID = StepHandler::DESCRIPTION.pageId;
    static constexpr unsigned MAX_REPETITIONS = 32767;
    static constexpr std::wstring_view NO_VARIABLE_TEXT
        = L"If you select to repeat over variable values then you must choose a valid variable";

    // `step` must outlive the page.
    StepPropertiesDlg(Step& step, QWidget* parent = nullptr);
    ~StepPropertiesDlg() override;

protected:
    bool onInitDialog() override;
    bool onKillActive() override;
    bool onApply() override;

private:
    // Repetitions for a fixed count, the variable and its increments for a repetition over values.
    void updateControls();
    [[nodiscard]] bool overVariable() const;

    Step& m_step;
    QLineEdit* m_name = nullptr;
    QLineEdit* m_repetitions = nullptr;
    QRadioButton* m_fixed = nullptr;
    QRadioButton* m_variable = nullptr;
    QComboBox* m_variables = nullptr;
    QCheckBox* m_incrementAutomatically = nullptr;
    QCheckBox* m_incrementAll = nullptr;
};

} // namespace ostrel
