#pragma once
// The "Form Populator" page: which form of the page the populator fills (by its position, shown
// counting from 1, or by name), whether it fills or clears it and submits it, hidden fields and
// name matching; "Capture" fills the populator's values from that form on the page shown now, and
// "Test" fills the page's form from a copy of the populator as the page is set, leaving the script
// as it is. GUI thread only.

#include "ui/toolkit/CBasePropertyPage.h"

#include <string_view>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;

namespace ostrel {

class FormPopulator;

class FormPopulatorPropertiesDlg : public CBasePropertyPage {
    Q_OBJECT
public:
    static constexpr int TEMPLATE_ID = 230;
    static constexpr std::wstring_view CAPTION = L"Form Populator";
    static constexpr std::wstring_view NO_FORM_NAME
        = L"Please specify a form to populate, or de-select the Specific Form option";
    static constexpr std::wstring_view CAPTURE_ERROR
        = L"The form specified was not able to be captured due to an error returned by the browser.";
    static constexpr std::wstring_view CAPTURE_ERROR_LOG = L"Unable to capture form index=%s name=%s due to error: %s";
    static constexpr std::wstring_view NO_TARGET_BROWSER = L"No target browser could be found";

    // `populator` must outlive the page.
    FormPopulatorPropertiesDlg(FormPopulator& populator, QWidget* parent = nullptr);
    ~FormPopulatorPropertiesDlg() override;

    // Writes the page's values into a populator (the edited one, or the copy Test plays); false,
    // after telling the user, when a form by name is chosen without a name.
    bool applyTo(FormPopulator& populator);

    [[nodiscard]] QLineEdit* indexEdit() const { return m_index; }
    [[nodiscard]] QLineEdit* nameEdit() const { return m_name; }
    [[nodiscard]] QRadioButton* byIndexButton() const { return m_byIndex; }
    [[nodiscard]] QRadioButton* byNameButton() const { return m_byName; }
    [[nodiscard]] QPushButton* captureButton() const { return m_capture; }
    [[nodiscard]] QPushButton* testButton() const { return m_test; }

protected:
    bool onInitDialog() override;
    bool onApply() override;

private:
    void updateControls();
    void capture();
    void test();

    FormPopulator& m_populator;
    QRadioButton* m_byIndex = nullptr;
    QRadioButton* m_byName = nullptr;
    QLineEdit* m_name = nullptr;
    QLineEdit* m_index = nullptr;
    QSpinBox* m_spin = nullptr;
    QCheckBox* m_submit = nullptr;
    QRadioButton* m_populate = nullptr;
    QRadioButton* m_clear = nullptr;
    QCheckBox* m_ignoreHidden = nullptr;
    QCheckBox* m_regex = nullptr;
    QPushButton* m_capture = nullptr;
    QPushButton* m_test = nullptr;
};

} // namespace ostrel
