#pragma once
// The page of a script host item: the name of the script site it runs in and its JavaScript source
// (execute, tick and scriptTreeLabel), in a source editor. GUI thread only.

#include "app/items/scripthost/WSHItemHandler.h"
#include "ui/toolkit/CBasePropertyPage.h"

class QLineEdit;

namespace ostrel {

class CScintillaWnd;
class WSHItem;

class WSHItemPropertiesDlg : public CBasePropertyPage {
    Q_OBJECT
public:
    static constexpr int TEMPLATE_ID = WSHItemHandler::DESCRIPTION.pageId;
    static constexpr int ENGINE_ID = 1115;
    static constexpr int EDITOR_ID = 1431;

    // `item` must outlive the page.
    WSHItemPropertiesDlg(WSHItem& item, QWidget* parent = nullptr);
    ~WSHItemPropertiesDlg() override;

protected:
    bool onInitDialog() override;
    bool onApply() override;

private:
    WSHItem& m_item;
    QLineEdit* m_engine = nullptr;
    CScintillaWnd* m_editor = nullptr;
};

} // namespace ostrel
