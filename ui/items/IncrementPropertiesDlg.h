#pragma once
// The "Increment" page: which variable the item advances (all, or one chosen) and by which
// strategy, with the precision of random integers. GUI thread only.

#include "app/tree/CoreItemHandlers.h"
#include "ui/toolkit/CBasePropertyPage.h"

#include <array>

class QComboBox;
class QRadioButton;
class QSpinBox;

namespace ostrel {

class Increment;

class IncrementPropertiesDlg : public CBasePropertyPage {
    Q_OBJECT
public:
    static constexpr int TEMPLATE_ID = IncrementHandler::DESCRIPTION.pageId;
    static constexpr int RANDOM_INTEGER = 1;

    // `increment` must outlive the page.
    IncrementPropertiesDlg(Increment& increment, QWidget* parent = nullptr);
    ~IncrementPropertiesDlg() override;

protected:
    bool onInitDialog() override;
    bool onApply() override;

private:
    void updateControls();
    [[nodiscard]] int getStrategy() const;

    Increment& m_increment;
    QRadioButton* m_all = nullptr;
    QRadioButton* m_specific = nullptr;
    QComboBox* m_variables = nullptr;
    std::array<QRadioButton*, 4> m_strategies {};
    QSpinBox* m_precision = nullptr;
};

} // namespace ostrel
