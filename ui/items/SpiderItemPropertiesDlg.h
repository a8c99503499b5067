#pragma once
// The "Spider" page: what the spider crawls (links, buttons, a random walk instead of the plan),
// the patterns it leaves out, the frame it keeps to, how links are followed and how the loop
// runs; and the plan these settings give on the page showing now. The rules of which controls apply and which exclusion
// may be added are the handler's (spiderpage); the page only shows them. GUI thread only.

#include "app/tree/PageItemHandlers.h"
#include "ui/toolkit/CBasePropertyPage.h"

#include <functional>

class QCheckBox;
class QLineEdit;
class QListWidget;
class QRadioButton;

namespace ostrel {

class CSpiderPlanDlg;
class SpiderItem;

class SpiderItemPropertiesDlg : public CBasePropertyPage {
    Q_OBJECT
public:
    static constexpr int TEMPLATE_ID = SpiderItemHandler::DESCRIPTION.pageId;
    static constexpr int GENERATE_ID = 1303;
    // Shows the plan dialog modally; tests replace the modal exec.
    using PlanRunner = std::function<void(CSpiderPlanDlg&)>;

    // `spider` must outlive the page.
    SpiderItemPropertiesDlg(SpiderItem& spider, QWidget* parent = nullptr);
    ~SpiderItemPropertiesDlg() override;

    void setPlanRunner(PlanRunner runner) { m_planRunner = std::move(runner); }

protected:
    bool onInitDialog() override;
    bool onApply() override;

private:
    void updateControls();
    void addExclusion();
    void removeExclusion();
    // Applies the page, then shows the plan a copy of the spider makes from the page showing now.
    void generateSamplePlan();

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
    PlanRunner m_planRunner;
};

} // namespace ostrel
