/*
 * Runs property pages in a tabbed dialog that lets a page refuse to be left or applied. Pages are
 * added first; the first show event then opens one and sizes the sheet. From then on m_current is
 * the page accepted as shown, while the tab widget's index can run ahead of it until
 * onCurrentChanged() accepts the change or puts the tab back. m_switching marks tab changes made
 * by the sheet itself, which must run no page hooks. OK and Apply share applyPages().
 */
#include "ui/toolkit/CResizablePropertySheet.h"
#include "base/Logging.h"
#include "ui/toolkit/CBasePropertyPage.h"

#include <QDialogButtonBox>
#include <QLayout>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace ostrel {

log4cpp::Category& CResizablePropertySheet::log = logCategory("CResizablePropertySheet");

CResizablePropertySheet::CResizablePropertySheet(const QString& caption, QWidget* parent, int firstPage)
    : QDialog(parent)
    , m_tabs(new QTabWidget(this))
    , m_buttons(new QDialogButtonBox(
          QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Apply, Qt::Horizontal, this))
    , m_firstPage(firstPage)
{
    setWindowTitle(caption);
    m_tabs->setObjectName(idcName(12320));
    m_buttons->button(QDialogButtonBox::Ok)->setObjectName(idcName(1));
    m_buttons->button(QDialogButtonBox::Cancel)->setObjectName(idcName(2));
    getApplyButton()->setObjectName(idcName(12321));
    getApplyButton()->setEnabled(false);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(MARGIN, MARGIN, MARGIN, MARGIN);
    layout->addWidget(m_tabs, 1);
    layout->addWidget(m_buttons, 0);
    connect(m_buttons, &QDialogButtonBox::accepted, this, &CResizablePropertySheet::accept);
    connect(m_buttons, &QDialogButtonBox::rejected, this, &CResizablePropertySheet::reject);
    connect(getApplyButton(), &QPushButton::clicked, this, [this] { applyPages(); });
    connect(m_tabs, &QTabWidget::currentChanged, this, &CResizablePropertySheet::onCurrentChanged);
}

CResizablePropertySheet::~CResizablePropertySheet() = default;

QPushButton* CResizablePropertySheet::getApplyButton() const { return m_buttons->button(QDialogButtonBox::Apply); }

void CResizablePropertySheet::addPage(CBasePropertyPage* page)
{
    if (!page)
        return;
    m_pages.push_back(page);
    // One such page makes the whole sheet resizable. The flag is read only here, so a page must
    // set it before it is added.
    m_resizable = m_resizable || page->isResizableSheet();
    connect(page, &CBasePropertyPage::modifiedChanged, this, [this] { updateApply(); });
    m_switching = true; // the first tab added becomes current; it is initialised when shown
    m_tabs->addTab(page, page->getCaption());
    m_switching = false;
}

CBasePropertyPage* CResizablePropertySheet::getPage(int index) const
{
    return index >= 0 && index < getPageCount() ? m_pages[static_cast<std::size_t>(index)] : nullptr;
}

// Before the first show no page has been accepted yet, so the tab widget's own index is the
// answer.
int CResizablePropertySheet::getActiveIndex() const { return m_opened ? m_current : m_tabs->currentIndex(); }

bool CResizablePropertySheet::setActivePage(int index)
{
    if (!getPage(index))
        return false;
    // Before the first show the choice is only noted; showEvent() initialises and activates the
    // page.
    if (!m_opened) {
        m_firstPage = index;
        m_switching = true;
        m_tabs->setCurrentIndex(index);
        m_switching = false;
        return true;
    }
    m_tabs->setCurrentIndex(index);
    // The tab widget signals the change synchronously, so onCurrentChanged() has already run and
    // m_current tells whether the old page let go.
    return m_current == index;
}

void CResizablePropertySheet::onCurrentChanged(int index)
{
    if (m_switching || !m_opened || index == m_current)
        return;
    CBasePropertyPage* leaving = getPage(m_current);
    if (leaving && !leaving->killActive()) {
        m_switching = true;
        m_tabs->setCurrentIndex(m_current);
        m_switching = false;
        return;
    }
    m_current = index;
    if (CBasePropertyPage* page = getPage(index)) {
        // Read before initialise(), which changes it. Only the first showing builds controls, so
        // only then may the sheet have to grow. A false answer from either hook does not undo the
        // switch.
        const bool first = !page->isInitialised();
        page->initialise();
        page->setActive();
        if (first)
            fitPages();
    }
}

void CResizablePropertySheet::measurePages()
{
    // A page makes its controls and layout when first shown, and Qt learns of a new layout only
    // through a posted event: until the tab control's cached size is dropped the sheet's layout
    // still measures the empty page.
    if (QWidget* page = m_tabs->currentWidget(); page && page->layout())
        page->layout()->activate();
    m_tabs->updateGeometry();
    layout()->invalidate();
    layout()->activate();
}

void CResizablePropertySheet::fitPages()
{
    measurePages();
    // The sheet grows but does not shrink: at 400 x 300 with a hint of 350 x 360 it becomes 400 x
    // 360.
    const QSize wanted = sizeHint().expandedTo(size()).expandedTo(minimumSizeHint());
    if (wanted == size())
        return;
    if (m_resizable) {
        resize(wanted);
    } else {
        // A fixed size locks minimum and maximum, so a plain resize() could not enlarge the sheet.
        setFixedSize(wanted);
    }
}

bool CResizablePropertySheet::applyPages()
{
    // The shown page is asked first, so its refusal needs no change of tab.
    if (CBasePropertyPage* current = getPage(m_current); current && !current->killActive())
        return false;
    // Every page validates before any writes, so a refused value leaves the item untouched.
    for (int i = 0; i < getPageCount(); ++i) {
        CBasePropertyPage* page = m_pages[static_cast<std::size_t>(i)];
        if (i != m_current && page->isInitialised() && !page->killActive()) {
            // Brings the refusing page forward so that the user sees which value to correct.
            setActivePage(i);
            return false;
        }
    }
    for (int i = 0; i < getPageCount(); ++i) {
        CBasePropertyPage* page = m_pages[static_cast<std::size_t>(i)];
        // Writing goes in page order and stops at the first refusal. If page 1 of three refuses,
        // page 0 has already written and page 2 has not, so checks belong in onKillActive.
        if (page->isInitialised() && !page->apply()) {
            logWarn(log, L"Page %d refused to apply", i);
            setActivePage(i);
            return false;
        }
    }
    // Apply stays enabled if a page still reports itself modified.
    updateApply();
    return true;
}

void CResizablePropertySheet::accept()
{
    if (applyPages())
        QDialog::accept();
}

// QDialog also calls this for the Escape key, so pages are reset then as well.
void CResizablePropertySheet::reject()
{
    for (CBasePropertyPage* page : m_pages) {
        if (page->isInitialised())
            page->reset();
    }
    QDialog::reject();
}

// The shown page's rectangle in the sheet's own coordinates, empty when there are no pages.
QRect CResizablePropertySheet::getPageRect() const
{
    QWidget* area = m_tabs->currentWidget();
    if (!area)
        return {};
    return QRect(area->mapTo(this, QPoint(0, 0)), area->size());
}

void CResizablePropertySheet::showEvent(QShowEvent* event)
{
    // Runs once; hiding and showing the sheet again keeps its page and size.
    if (!m_opened) {
        m_opened = true;
        m_switching = true;
        // A first page index out of range falls back to page 0.
        m_tabs->setCurrentIndex(getPage(m_firstPage) ? m_firstPage : 0);
        m_switching = false;
        m_current = m_tabs->currentIndex();
        if (CBasePropertyPage* page = getPage(m_current)) {
            page->initialise();
            page->setActive();
        }
        // Has to follow initialise(), because the page's controls and layout do not exist before
        // it.
        measurePages();
        adjustSize();
        if (m_resizable) {
            // The opening size becomes the lower limit, so the user can enlarge the sheet but not
            // shrink it below that.
            setMinimumSize(size());
            setSizeGripEnabled(true);
        } else {
            setFixedSize(size());
        }
    }
    QDialog::showEvent(event);
}

void CResizablePropertySheet::updateApply()
{
    bool modified = false;
    for (const CBasePropertyPage* page : m_pages)
        modified = modified || page->isModified();
    getApplyButton()->setEnabled(modified);
}

} // namespace ostrel
