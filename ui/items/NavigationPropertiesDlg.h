#pragma once
// The "Navigation Properties" page: the element the navigation acts on (its reference text and
// type, the filter, the match index), the event it fires and the passive options. Choosing
// another reference type shows the reference of that type captured at record time, when there
// is one. The values reach the navigation on OK only. GUI thread only.

#include "ui/toolkit/CBasePropertyPage.h"

#include <array>
#include <string_view>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QRadioButton;
class QSpinBox;

namespace ostrel {

class Navigation;

class NavigationPropertiesDlg : public CBasePropertyPage {
    Q_OBJECT
public:
    static constexpr int TEMPLATE_ID = 163;
    // Control ids.
    static constexpr int REFERENCE_ID = 1328;
    static constexpr std::array<int, 3> REFERENCE_TYPE_IDS { 1284, 1273, 1326 };
    static constexpr std::array<int, 5> EVENT_IDS { 1093, 1094, 1095, 1451, 1452 };
    static constexpr int FILTER_ID = 1152;
    static constexpr int PASSIVE_ID = 1369;
    static constexpr int TIMEOUT_ID = 1370;
    static constexpr int INDEX_ID = 1417;
    static constexpr int REGEX_ID = 1423;
    static constexpr int ALLOW_HIDDEN_ID = 1482;
    static constexpr std::wstring_view NO_REFERENCE_TYPE = L"Please select a Reference Type";
    static constexpr std::wstring_view INDEX_TIP
        = L"If more than one element on the page matches the criteria for your Navigation,\r\nchoose which one to "
          L"use by setting  the index here.";

    // `navigation` must outlive the page.
    NavigationPropertiesDlg(Navigation& navigation, QWidget* parent = nullptr);
    ~NavigationPropertiesDlg() override;

protected:
    bool onInitDialog() override;
    bool onKillActive() override;
    bool onApply() override;

private:
    [[nodiscard]] int referenceType() const;
    void updateControls();
    void referenceTypeChanged(int type);

    Navigation& m_navigation;
    QLineEdit* m_reference = nullptr;
    std::array<QRadioButton*, 3> m_referenceTypes {};
    std::array<QRadioButton*, 5> m_events {};
    QComboBox* m_filter = nullptr;
    QCheckBox* m_passive = nullptr;
    QSpinBox* m_timeout = nullptr;
    QSpinBox* m_index = nullptr;
    QCheckBox* m_regex = nullptr;
    QCheckBox* m_allowHidden = nullptr;
};

} // namespace ostrel
