#pragma once
// The "Custom Item" page: the custom tool's name and, where it is edited, the toolbox tool it
// follows and when that tool last changed. Three uses: the node's own page (toolbox name shown),
// a toolbox tool's properties (last change shown) and naming a tool dropped onto the toolbox
// (the name alone). GUI thread only.

#include "ui/toolkit/CBasePropertyPage.h"

class QLabel;
class QLineEdit;

namespace ostrel {

class Custom;

class CustomPropertiesDlg : public CBasePropertyPage {
    Q_OBJECT
public:
    static constexpr int TEMPLATE_ID = 402;
    static constexpr int NAME_ID = 1115;
    static constexpr int TOOLBOX_NAME_ID = 1116;
    static constexpr int LAST_UPDATED_ID = 1138;
    static constexpr std::wstring_view LAST_UPDATED = L"Last Updated:  ";

    enum class ToolboxName { Hidden, Shown };
    enum class LastUpdated { Hidden, Shown };

    // The node's own page.
    CustomPropertiesDlg(Custom& custom, QWidget* parent = nullptr);
    CustomPropertiesDlg(Custom& custom, ToolboxName toolboxName, LastUpdated lastUpdated, QWidget* parent = nullptr);
    ~CustomPropertiesDlg() override;

    // "Last Updated:  " and the stamp in local time ("%A, %B %d, %Y %H:%M").
    [[nodiscard]] static QString lastUpdatedText(const Custom& custom);

protected:
    bool onInitDialog() override;
    bool onApply() override;

private:
    Custom& m_custom;
    ToolboxName m_showToolboxName;
    LastUpdated m_showLastUpdated;
    QLineEdit* m_name = nullptr;
    QLineEdit* m_toolboxName = nullptr;
    QLabel* m_lastUpdated = nullptr;
};

} // namespace ostrel
