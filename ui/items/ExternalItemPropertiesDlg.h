#pragma once
// The "External Item" page: the tool file an external item refers to, typed or chosen with
// "&Browse". OK stores it as the item's source location. GUI thread only.

#include "ui/toolkit/CBasePropertyPage.h"

#include <QString>

#include <functional>
#include <string_view>

class QLineEdit;
class QWidget;

namespace ostrel {

class ExternalItem;

class ExternalItemPropertiesDlg : public CBasePropertyPage {
    Q_OBJECT
public:
    static constexpr int TEMPLATE_ID = 428;
    static constexpr int LOCATION_ID = 1389;
    static constexpr int BROWSE_ID = 1270;
    static constexpr std::wstring_view INTRODUCTION
        = L"External Items are a way to run script items that are stored outside of your script.";
    static constexpr std::wstring_view TOOL_FILTER = L"Ostrel Tools (*.oxt)";
    // Asks for a tool file starting from the given one; empty when cancelled.
    using FileChooser = std::function<QString(QWidget& parent, const QString& start)>;

    // `item` must outlive the page.
    ExternalItemPropertiesDlg(ExternalItem& item, QWidget* parent = nullptr);
    ~ExternalItemPropertiesDlg() override;

    // The chooser "&Browse" asks (the standard open dialog unless a test replaces it; an empty
    // one brings the standard dialog back).
    static void setFileChooser(FileChooser chooser);

protected:
    bool onInitDialog() override;
    bool onApply() override;

private:
    void browse();

    ExternalItem& m_item;
    QLineEdit* m_location = nullptr;
};

} // namespace ostrel
