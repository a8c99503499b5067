#pragma once
// The "Response Check" page: the time limits of the most recent response and, when ticked, its
// size limits. Unticking the size check keeps the size values, which are stored all the same.
// GUI thread only.

#include "app/tree/CoreCheckHandlers.h"
#include "app/tree/CoreItemHandlers.h"
#include "ui/toolkit/CBasePropertyPage.h"

class QCheckBox;
class QSpinBox;

namespace ostrel {

class ResponseCheckItem;

class ResponseCheckItemPropertiesDlg : public CBasePropertyPage {
    Q_OBJECT
public:
    static constexpr int TEMPLATE_ID = ResponseCheckItemHandler::DESCRIPTION.pageId;
    static constexpr int MAX_VALUE = 32000;

    // `check` must outlive the page.
    ResponseCheckItemPropertiesDlg(ResponseCheckItem& check, QWidget* parent = nullptr);
    ~ResponseCheckItemPropertiesDlg() override;

protected:
    bool onInitDialog() override;
    bool onApply() override;

private:
    void updateControls();

    ResponseCheckItem& m_check;
    QSpinBox* m_minSeconds = nullptr;
    QSpinBox* m_maxSeconds = nullptr;
    QCheckBox* m_checkSize = nullptr;
    QSpinBox* m_minSize = nullptr;
    QSpinBox* m_maxSize = nullptr;
};

// The "Responses" page of a container of recorded responses: it has no fields of its own.
class ResponsesItemPropertiesDlg : public CBasePropertyPage {
    Q_OBJECT
public:
    static constexpr int TEMPLATE_ID = ResponsesItemHandler::DESCRIPTION.pageId;
    explicit ResponsesItemPropertiesDlg(QWidget* parent = nullptr);
};

} // namespace ostrel
