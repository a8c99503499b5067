#pragma once
// The "Variable Setter" page: which variable the setter sets and how (fixed values, the matches
// of a regular expression in the page, or the content of a file), with the controls of the other
// two ways greyed; where a regex setter searches and whether it cascades. The values reach the
// setter on OK only. GUI thread only.

#include "app/items/variables/VariableSetterHandler.h"
#include "ui/toolkit/CBasePropertyPage.h"

#include <array>
#include <string_view>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace ostrel {

class VariableSetter;

class VariableSetterPropertiesDlg : public CBasePropertyPage {
    Q_OBJECT
public:
    static constexpr int TEMPLATE_ID = VariableSetterHandler::DESCRIPTION.pageId;
    // Control ids.
    static constexpr int VARIABLE_ID = 1102;
    static constexpr std::array<int, 3> TYPE_IDS { 1103, 1104, 1105 };
    static constexpr int VALUES_ID = 1098;
    static constexpr int REGEX_ID = 1099;
    static constexpr int REGEX_HELPER_ID = 1270;
    static constexpr int FRAME_ID = 1101;
    static constexpr int PARSE_REFERENCES_ID = 1166;
    static constexpr std::array<int, 2> SOURCE_IDS { 1093, 1094 };
    static constexpr int FILE_ID = 1325;
    static constexpr int FILE_CHOOSER_ID = 1271;
    static constexpr int PARSE_CSV_ID = 1470;
    static constexpr int NO_OVERWRITE_ID = 1126;
    static constexpr int CASCADE_ID = 1282;
    static constexpr std::wstring_view REGEX_TIP
        = L"Enter a regular expression to be executed on the page content here";

    // `setter` must outlive the page.
    VariableSetterPropertiesDlg(VariableSetter& setter, QWidget* parent = nullptr);
    ~VariableSetterPropertiesDlg() override;

protected:
    bool onInitDialog() override;
    bool onApply() override;

private:
    // 0 fixed values, 1 regular expression, 2 file: the order of the radio buttons.
    [[nodiscard]] int getTypeIndex() const;
    [[nodiscard]] int getSourceIndex() const;
    void enableControls();
    void editExpression();
    void chooseFile();

    VariableSetter& m_setter;
    QComboBox* m_variable = nullptr;
    std::array<QRadioButton*, 3> m_types {};
    QLineEdit* m_values = nullptr;
    QLineEdit* m_regex = nullptr;
    QPushButton* m_regexHelper = nullptr;
    QLineEdit* m_frame = nullptr;
    QCheckBox* m_parseReferences = nullptr;
    std::array<QRadioButton*, 2> m_sources {};
    QLineEdit* m_file = nullptr;
    QPushButton* m_fileChooser = nullptr;
    QCheckBox* m_parseCsv = nullptr;
    QCheckBox* m_noOverwrite = nullptr;
    QCheckBox* m_cascade = nullptr;
};

} // namespace ostrel
