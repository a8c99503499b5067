#pragma once
// The "Summary Check" page: which summary the check reads (by its location relative to the check,
// or by an item's id), which counts it bounds (a ticked attribute has a maximum and a minimum;
// an unticked one is not checked) and whether the bounds combine with AND or OR. The bounds of
// each attribute are kept while another one is shown. The values reach the check on OK only. GUI
// thread only.

#include "core/model/Summary.h"
#include "ui/toolkit/CBasePropertyPage.h"

#include <array>
#include <string>

class QComboBox;
class QLineEdit;
class QListWidget;
class QRadioButton;
class QSpinBox;

namespace ostrel {

class SummaryCheckItem;

class SummaryCheckItemPropertiesDlg : public CBasePropertyPage {
    Q_OBJECT
public:
    static constexpr int TEMPLATE_ID = 417;
    // Control ids.
    static constexpr int LOCATION_ID = 1354;
    static constexpr int ITEM_ID = 1355;
    static constexpr int ATTRIBUTES_ID = 1353;
    static constexpr int MAXIMUM_ID = 1356;
    static constexpr int MINIMUM_ID = 1357;
    static constexpr std::array<int, 2> LOCATOR_IDS { 1093, 1094 };
    static constexpr std::array<int, 2> COMBINE_IDS { 1273, 1274 };

    // `check` must outlive the page.
    SummaryCheckItemPropertiesDlg(SummaryCheckItem& check, QWidget* parent = nullptr);
    ~SummaryCheckItemPropertiesDlg() override;

protected:
    bool onInitDialog() override;
    bool onApply() override;

private:
    [[nodiscard]] bool isTicked(const std::wstring& attribute) const;
    void storeShown();
    void selectAttribute(const std::wstring& attribute);
    void tickChanged(const std::wstring& attribute, bool ticked);
    void updateControls();

    SummaryCheckItem& m_check;
    Summary m_max;
    Summary m_min;
    std::wstring m_shown;
    QComboBox* m_location = nullptr;
    QLineEdit* m_itemId = nullptr;
    QListWidget* m_attributes = nullptr;
    QSpinBox* m_maximum = nullptr;
    QSpinBox* m_minimum = nullptr;
    std::array<QRadioButton*, 2> m_locator {};
    std::array<QRadioButton*, 2> m_combine {};
};

} // namespace ostrel
