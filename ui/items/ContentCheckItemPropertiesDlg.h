#pragma once
// The "Content Check" page: the pattern, whether the page must contain it, where to search (all
// frames or the top one, the live body, the message boxes) and whether it is a regular
// expression. GUI thread only.

#include "app/items/checks/ContentCheckItemHandler.h"
#include "ui/toolkit/CBasePropertyPage.h"

class QCheckBox;
class QLineEdit;
class QRadioButton;

namespace ostrel {

class ContentCheckItem;

class ContentCheckItemPropertiesDlg : public CBasePropertyPage {
    Q_OBJECT
public:
    static constexpr int TEMPLATE_ID = ContentCheckItemHandler::DESCRIPTION.pageId;

    // `check` must outlive the page.
    ContentCheckItemPropertiesDlg(ContentCheckItem& check, QWidget* parent = nullptr);
    ~ContentCheckItemPropertiesDlg() override;

protected:
    bool onInitDialog() override;
    bool onApply() override;

private:
    ContentCheckItem& m_check;
    QLineEdit* m_pattern = nullptr;
    QRadioButton* m_contain = nullptr;
    QRadioButton* m_notContain = nullptr;
    QRadioButton* m_allFrames = nullptr;
    QRadioButton* m_topFrame = nullptr;
    QCheckBox* m_regex = nullptr;
    QCheckBox* m_body = nullptr;
    QCheckBox* m_messageBoxes = nullptr;
};

} // namespace ostrel
