#pragma once
// The "Test" page: the test's title, the template it extends (chosen among the template files
// next to the script and in the templates folder, or typed) and the references it covers. What
// applying it does is TestItemPage's. GUI thread only.

#include "app/tree/TestItemHandler.h"
#include "app/tree/TestItemPage.h"
#include "ui/toolkit/CBasePropertyPage.h"

class QComboBox;
class QLineEdit;

namespace ostrel {

class CListCtrlEx;

class TestItem;

class TestItemPropertiesDlg : public CBasePropertyPage {
    Q_OBJECT
public:
    static constexpr int TEMPLATE_ID = TestItemHandler::DESCRIPTION.pageId;
    static constexpr int TITLE_ID = 1391;
    static constexpr int TEMPLATE_LIST_ID = 1152;
    static constexpr int REFERENCE_LIST_ID = 1390;
    static constexpr int REFERENCE_CHOOSER_ID = 1396;
    static constexpr int ADD_REFERENCE_ID = 1270;

    // `test` must outlive the page.
    TestItemPropertiesDlg(TestItem& test, QWidget* parent = nullptr);
    ~TestItemPropertiesDlg() override;

protected:
    bool onInitDialog() override;
    bool onApply() override;

private:
    void addReferenceRow(std::int32_t id);
    void addChosenReference();

    TestItem& m_test;
    QLineEdit* m_title = nullptr;
    QComboBox* m_templates = nullptr;
    CListCtrlEx* m_references = nullptr;
    QComboBox* m_chooser = nullptr;
};

} // namespace ostrel
