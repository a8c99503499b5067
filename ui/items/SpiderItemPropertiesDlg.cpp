/*
 * Edits the settings of a spider and shows a sample of the plan they lead to. onInitDialog builds
 * the controls, loads them from the spider and only then connects the signals; onApply writes all
 * of them back. The list widget holds the exclusions in between, so adding or removing a pattern
 * does not reach the spider before onApply. Generating a sample applies the page first, because
 * the sample is made from the spider and not from the controls. Which controls are enabled is
 * asked of spiderpage each time a control it depends on is clicked.
 */
#include "ui/items/SpiderItemPropertiesDlg.h"

#include "app/tree/PageItemHandlers.h"
#include "core/browser/SpiderItem.h"
#include "core/model/MessagePresenter.h"
#include "core/model/MiscUtils.h"
#include "ui/items/ItemPageFields.h"
#include "ui/items/CSpiderPlanDlg.h"
#include "ui/items/ItemPageRegistry.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace ostrel {

OSTREL_REGISTER_ITEM_PAGE(SpiderItem, SpiderItemPropertiesDlg)

namespace {
// These ids are named because each is used twice: to name the control and to tell guarded() which
// control a handler belongs to.
constexpr int LINKS_ID = 1285;
constexpr int ALL_FRAMES_ID = 1093;
constexpr int ONE_FRAME_ID = 1094;
constexpr int ADD_ID = 1270;
constexpr int REMOVE_ID = 1271;
} // namespace

// The runner defaults to a modal exec, so generateSamplePlan works without setPlanRunner having
// been called.
SpiderItemPropertiesDlg::SpiderItemPropertiesDlg(SpiderItem& spider, QWidget* parent)
    : CBasePropertyPage(TEMPLATE_ID, QStringLiteral("Spider"), parent)
    , m_spider(spider)
    , m_planRunner([](CSpiderPlanDlg& dialog) { dialog.exec(); })
{
}

SpiderItemPropertiesDlg::~SpiderItemPropertiesDlg() = default;

bool SpiderItemPropertiesDlg::onInitDialog()
{
    auto* include = new QGroupBox(QStringLiteral("Include"), this);
    m_links = named(new QCheckBox(QStringLiteral("Links"), include), LINKS_ID);
    m_buttons = named(new QCheckBox(QStringLiteral("Buttons"), include), 1126);
    m_randomWalk = named(new QCheckBox(QStringLiteral("Use Random Walk instead of Plan"), include), 1134);
    auto* includeLayout = new QVBoxLayout(include);
    for (QWidget* box :
        { static_cast<QWidget*>(m_links), static_cast<QWidget*>(m_buttons), static_cast<QWidget*>(m_randomWalk) })
        includeLayout->addWidget(box);

    auto* exclusions = new QGroupBox(QStringLiteral("Exclusions"), this);
    m_exclusions = named(new QListWidget(exclusions), 1286);
    m_newExclusion = named(new QLineEdit(exclusions), 1098);
    auto* add = named(new QPushButton(QStringLiteral("Add"), exclusions), ADD_ID);
    auto* remove = named(new QPushButton(QStringLiteral("Remove"), exclusions), REMOVE_ID);
    auto* exclusionsLayout = new QGridLayout(exclusions);
    exclusionsLayout->addWidget(m_exclusions, 0, 0, 1, 3);
    exclusionsLayout->addWidget(m_newExclusion, 1, 0);
    exclusionsLayout->addWidget(add, 1, 1);
    exclusionsLayout->addWidget(remove, 1, 2);

    auto* frame = new QGroupBox(QStringLiteral("Target Frame"), this);
    m_allFrames = named(new QRadioButton(QStringLiteral("All Frames"), frame), ALL_FRAMES_ID);
    m_oneFrame = named(new QRadioButton(QStringLiteral("Specific Frame"), frame), ONE_FRAME_ID);
    m_frameName = named(new QLineEdit(frame), 1115);
    auto* frameLayout = new QGridLayout(frame);
    frameLayout->addWidget(m_allFrames, 0, 0);
    frameLayout->addWidget(m_oneFrame, 1, 0);
    frameLayout->addWidget(m_frameName, 1, 1);
    // Radio buttons under one parent already exclude each other; the group states it for the two
    // frame choices, exactly one of which is checked once the values are loaded.
    auto* frames = new QButtonGroup(this);
    frames->addButton(m_allFrames);
    frames->addButton(m_oneFrame);

    // The mode buttons get a parent widget of their own, because Qt makes radio buttons exclusive
    // per parent. They stay independent of any other radio buttons on the page.
    auto* modes = new QWidget(this);
    m_requestMode = named(new QRadioButton(QStringLiteral("Request Mode"), modes), 1273);
    m_navigationMode = named(new QRadioButton(QStringLiteral("Navigation Mode"), modes), 1284);
    auto* modesLayout = new QHBoxLayout(modes);
    modesLayout->addWidget(m_requestMode);
    modesLayout->addWidget(m_navigationMode);

    auto* options = new QGroupBox(QStringLiteral("Options"), this);
    m_captureResponses = named(new QCheckBox(QStringLiteral("Capture Responses"), options), 1287);
    m_loopAutomatically = named(new QCheckBox(QStringLiteral("Loop Automatically"), options), 1289);
    m_filterDuplicates = named(new QCheckBox(QStringLiteral("Filter Duplicates"), options), 1449);
    m_closePopups = named(new QCheckBox(QStringLiteral("Close Popup Windows Automatically"), options), 1450);
    auto* optionsLayout = new QVBoxLayout(options);
    for (QCheckBox* box : { m_captureResponses, m_loopAutomatically, m_filterDuplicates, m_closePopups })
        optionsLayout->addWidget(box);

    auto* layout = new QVBoxLayout(this);
    auto* explanation = new QLabel(QStringLiteral("The Spider tool can validate an entire page by browsing all the "
                                                  "links, buttons and forms automatically for you.  Select the "
                                                  "options you want and then click the Generate button to see the "
                                                  "resulting plan."),
        this);
    explanation->setWordWrap(true);
    layout->addWidget(explanation);
    auto* generate = named(new QPushButton(QStringLiteral("Generate Sample Plan"), this), GENERATE_ID);
    for (QWidget* part : { static_cast<QWidget*>(include), static_cast<QWidget*>(exclusions),
             static_cast<QWidget*>(frame), modes, static_cast<QWidget*>(options), static_cast<QWidget*>(generate) })
        layout->addWidget(part);
    layout->addStretch(1);

    // Loading comes before the connections below, so filling the controls does not mark the page
    // as modified.
    m_captureResponses->setChecked(m_spider.getCaptureResponses());
    m_buttons->setChecked(m_spider.getClickButtons());
    m_links->setChecked(m_spider.getBrowseLinks());
    m_frameName->setText(QString::fromStdWString(m_spider.getTargetFrame()));
    (m_spider.getNavigationMode() != 0 ? m_navigationMode : m_requestMode)->setChecked(true);
    (m_spider.getTargetType() == SpiderItem::TARGET_NAMED_FRAME ? m_oneFrame : m_allFrames)->setChecked(true);
    m_loopAutomatically->setChecked(m_spider.getLoopAutomatically());
    m_randomWalk->setChecked(m_spider.getRandomWalk());
    m_filterDuplicates->setChecked(m_spider.getFilterDuplicateLinks() != 0);
    for (const std::wstring& pattern : m_spider.getExclusions())
        m_exclusions->addItem(QString::fromStdWString(pattern));
    m_closePopups->setChecked(m_spider.getClosePopups());
    // Needed once by hand: setChecked does not emit clicked, the signal that updates the controls
    // later on.
    updateControls();

    // These three are the inputs of updateControls. Both frame buttons are connected, since a
    // click on either one changes the target type.
    for (const auto& [button, id] : { std::pair { static_cast<QAbstractButton*>(m_links), LINKS_ID },
             std::pair { static_cast<QAbstractButton*>(m_allFrames), ALL_FRAMES_ID },
             std::pair { static_cast<QAbstractButton*>(m_oneFrame), ONE_FRAME_ID } })
        connect(button, &QAbstractButton::clicked, this, guarded(id, [this] {
            updateControls();
            setModified();
        }));
    connect(add, &QPushButton::clicked, this, guarded(ADD_ID, [this] { addExclusion(); }));
    connect(remove, &QPushButton::clicked, this, guarded(REMOVE_ID, [this] { removeExclusion(); }));
    connect(generate, &QPushButton::clicked, this, guarded(GENERATE_ID, [this] { generateSamplePlan(); }));
    for (QRadioButton* mode : { m_requestMode, m_navigationMode })
        connect(mode, &QRadioButton::clicked, this, [this] { setModified(); });
    // The edit for a new exclusion is left out on purpose of this list: typing there changes no
    // setting until Add puts the text into the list.
    markModifiedOnEdit(*this, { m_frameName }, {},
        { m_buttons, m_randomWalk, m_captureResponses, m_loopAutomatically, m_filterDuplicates, m_closePopups });
    return true;
}

// Passes the state of the controls, not that of the spider, to the rules in spiderpage, so the
// page follows clicks that are not applied yet. Both mode buttons share one answer and are enabled
// or disabled together.
void SpiderItemPropertiesDlg::updateControls()
{
    const spiderpage::Enabled enabled = spiderpage::enabledControls(
        m_links->isChecked(), m_oneFrame->isChecked() ? SpiderItem::TARGET_NAMED_FRAME : SpiderItem::TARGET_ALL_FRAMES);
    m_requestMode->setEnabled(enabled.modes);
    m_navigationMode->setEnabled(enabled.modes);
    m_filterDuplicates->setEnabled(enabled.filterDuplicates);
    m_frameName->setEnabled(enabled.frameName);
}

// The pattern is checked and added exactly as typed, with no trimming here. A refused text shows a
// warning and leaves both the list and the modified state as they were.
void SpiderItemPropertiesDlg::addExclusion()
{
    const QString text = m_newExclusion->text();
    if (!spiderpage::isAddableExclusion(text.toStdWString())) {
        static_cast<void>(MiscUtils::showMessage(
            std::wstring(spiderpage::BLANK_EXCLUSION), MessageStyle::OK | MessageStyle::ICON_WARNING));
        return;
    }
    // The text stays in the edit, ready for a similar pattern.
    m_exclusions->addItem(text);
    setModified();
}

void SpiderItemPropertiesDlg::removeExclusion()
{
    const int row = m_exclusions->currentRow();
    // A row can be current without being selected, for instance after a Ctrl+click that deselects
    // it. Remove then does nothing, so that a row which is not highlighted never disappears.
    if (row < 0 || !m_exclusions->currentItem() || !m_exclusions->currentItem()->isSelected())
        return;
    // takeItem hands the item over to the caller, so it has to be deleted here.
    delete m_exclusions->takeItem(row);
    setModified();
}

// Stores the page in the spider itself, not just in the sample, so the settings are applied even
// if the plan is only looked at.
void SpiderItemPropertiesDlg::generateSamplePlan()
{
    // The spider takes the page's values at once: the plan shows what they give.
    static_cast<void>(onApply());
    const std::unique_ptr<SpiderItem> sample = spiderplan::samplePlan(m_spider);
    // Without a sample there is no plan to show, and the method ends with the settings applied.
    if (!sample)
        return;
    // The dialog refers to the sample, which is declared first and therefore destroyed after it. A
    // replaced runner must not keep the dialog, as it ends with this call.
    CSpiderPlanDlg dialog(*sample, this);
    m_planRunner(dialog);
}

// Writes each control back, enabled or not, and calls the base class last, when the spider already
// holds the new values.
bool SpiderItemPropertiesDlg::onApply()
{
    // Controls that are off still hold their values: they are stored as shown.
    m_spider.setCaptureResponses(m_captureResponses->isChecked());
    m_spider.setClickButtons(m_buttons->isChecked());
    m_spider.setBrowseLinks(m_links->isChecked());
    m_spider.setTargetFrame(m_frameName->text().toStdWString());
    // The setting is a number: any non-zero value loads as Navigation Mode, and the choice is
    // stored as 1 or 0. The filter for duplicates is handled the same way.
    m_spider.setNavigationMode(m_navigationMode->isChecked() ? 1 : 0);
    m_spider.setTargetType(m_oneFrame->isChecked() ? SpiderItem::TARGET_NAMED_FRAME : SpiderItem::TARGET_ALL_FRAMES);
    m_spider.setLoopAutomatically(m_loopAutomatically->isChecked());
    m_spider.setRandomWalk(m_randomWalk->isChecked());
    m_spider.setFilterDuplicateLinks(m_filterDuplicates->isChecked() ? 1 : 0);
    m_spider.setClosePopups(m_closePopups->isChecked());
    // This is the spider's own list, changed in place. It is emptied and refilled in row order, so
    // removed patterns go away and the order shown is the order stored.
    std::vector<std::wstring>& exclusions = m_spider.getExclusions();
    exclusions.clear();
    for (int row = 0; row < m_exclusions->count(); ++row)
        exclusions.push_back(m_exclusions->item(row)->text().toStdWString());
    return CBasePropertyPage::onApply();
}

} // namespace ostrel
