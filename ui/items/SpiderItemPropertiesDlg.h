#pragma once
// The "Spider" page: what the spider crawls (links, buttons, a random walk instead of the plan),
// the patterns it leaves out, the frame it keeps to, how links are followed and how the loop
// runs. The rules of which controls apply and which exclusion may be added are the handler's
// (spiderpage); the page only shows them. GUI thread only.

#include "ui/toolkit/CBasePropertyPage.h"

class QCheckBox;
class QLineEdit;
class QListWidget;
class QRadioButton;

namespace ostrel {

class SpiderItem;

class SpiderItemPropertiesDlg : public CBasePropertyPage {
    Q_OBJECT
public:
    static constexpr int TEMPLATE_ID = 410;

    // `spider` must outlive the page.
    SpiderItemPropertiesDlg(SpiderItem& spider, QWidget* parent = nullptr);
    ~SpiderItemPropertiesDlg() override;

protected:
    bool onInitDialog() override;
    bool onApply() override;

private:
    void updateControls();
    void addExclusion();
    void removeExclusion();

    SpiderItem& m_spider;
    QCheckBox* m_links = nullptr;
    QCheckBox* m_buttons = nullptr;
    QCheckBox* m_randomWalk = nullptr;
    QListWidget* m_exclusions = nullptr;
    QLineEdit* m_newExclusion = nullptr;
    QRadioButton* m_allFrames = nullptr;
    QRadioButton* m_oneFrame = nullptr;
    QLineEdit* m_frameName = nullptr;
    QRadioButton* m_requestMode = nullptr;
    QRadioButton* m_navigationMode = nullptr;
    QCheckBox* m_captureResponses = nullptr;
    QCheckBox* m_loopAutomatically = nullptr;
    QCheckBox* m_filterDuplicates = nullptr;
    QCheckBox* m_closePopups = nullptr;
};

} // namespace ostrel
