#pragma once
// The "Parameter Properties" page: the name and value of a request parameter, how it is sent and
// whether an empty value still sends "=". GUI thread only.

#include "app/items/http/HttpPartHandlers.h"
#include "ui/toolkit/CBasePropertyPage.h"

#include <array>

class QCheckBox;
class QLineEdit;
class QRadioButton;

namespace ostrel {

class Parameter;

class ParameterPropertiesDlg : public CBasePropertyPage {
    Q_OBJECT
public:
    static constexpr int TEMPLATE_ID = ParameterHandler::DESCRIPTION.pageId;

    // `parameter` must outlive the page.
    ParameterPropertiesDlg(Parameter& parameter, QWidget* parent = nullptr);
    ~ParameterPropertiesDlg() override;

protected:
    bool onInitDialog() override;
    bool onApply() override;

private:
    Parameter& m_parameter;
    QLineEdit* m_name = nullptr;
    QLineEdit* m_value = nullptr;
    std::array<QRadioButton*, 3> m_methods {};
    QCheckBox* m_sendEquals = nullptr;
};

} // namespace ostrel
