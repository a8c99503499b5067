/*
 * Stacks a browser view over an optional DOM pane by hand, without a Qt layout, and holds a close
 * back until the page has answered. Setting the view, toggling the pane and resizing all end in
 * layoutChildren(), which shares the pane height kept in m_paneHeight. A close runs from
 * closeEvent() through the question to pageAnsweredClose(), which closes again with permission.
 */
#include "ui/shell/CPopupFrame.h"

#include "base/Logging.h"

#include <QCloseEvent>
#include <QResizeEvent>

#include <algorithm>

namespace ostrel {

log4cpp::Category& CPopupFrame::log = logCategory("CPopupFrame");

// A height of 500 gives a pane of 250; a height of 1000 caps it at 300 and leaves the view 700.
CPopupFrame::Split CPopupFrame::openingSplit(int height)
{
    const int pane = std::min(height / 2, MAX_INITIAL_PANE_HEIGHT);
    return { height - pane, height - pane, pane, std::max(pane, MIN_PANE_HEIGHT) };
}

// At height 300 a pane of 250 would leave the view 50, so the view gets 100 and the pane 200. At
// height 120 the pane keeps 20 but is shown 50 high, reaching past the bottom edge.
CPopupFrame::Split CPopupFrame::resizedSplit(int height, int paneHeight)
{
    int view = height - paneHeight;
    int pane = paneHeight;
    if (view <= MIN_VIEW_HEIGHT) {
        view = MIN_VIEW_HEIGHT;
        pane = height - MIN_VIEW_HEIGHT;
    }
    return { view, view, pane, std::max(pane, MIN_PANE_HEIGHT) };
}

CPopupFrame::CPopupFrame(QWidget* parent)
    : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("PopupFrame"));
    setAttribute(Qt::WA_DeleteOnClose, false);
}

CPopupFrame::~CPopupFrame() = default;

void CPopupFrame::setView(QWidget* view, CloseQuestion ask)
{
    if (m_view && m_view != view)
        m_view->deleteLater();
    m_view = view;
    m_ask = std::move(ask);
    if (view) {
        view->setParent(this);
        view->show();
    }
    layoutChildren();
}

void CPopupFrame::toggleDomPane(bool keepOpen)
{
    if (m_domPane) {
        if (keepOpen)
            return;
        m_domPane->deleteLater();
        // Cleared at once because deleteLater() runs later; layoutChildren() must already see no
        // pane to give the view the full height.
        m_domPane = nullptr;
        layoutChildren();
        return;
    }
    if (!m_paneFactory)
        return;
    m_domPane = m_paneFactory(this);
    if (!m_domPane)
        return;
    m_domPane->setParent(this);
    m_domPane->setObjectName(QStringLiteral("Popup View"));
    m_paneHeight = openingSplit(height()).paneHeight;
    m_domPane->show();
    layoutChildren();
}

void CPopupFrame::layoutChildren()
{
    if (!m_view)
        return;
    if (!m_domPane) {
        m_view->setGeometry(0, 0, width(), height());
        return;
    }
    const Split split = resizedSplit(height(), m_paneHeight);
    // The reduced height is remembered, so a pane squeezed from 250 to 200 stays at 200 when the
    // window grows again.
    m_paneHeight = split.paneHeight;
    m_view->setGeometry(0, 0, width(), split.viewHeight);
    m_domPane->setGeometry(0, split.paneTop, width(), split.paneShownHeight);
}

void CPopupFrame::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutChildren();
}

void CPopupFrame::pageAnsweredClose(bool mayClose)
{
    m_asking = false;
    if (!mayClose) {
        logInfo(log, DECLINED);
        return;
    }
    // Set before close(), so that the closeEvent() it triggers accepts instead of asking the page
    // again.
    m_mayClose = true;
    close();
}

void CPopupFrame::closeEvent(QCloseEvent* event)
{
    if (m_closeWithoutAsking || m_mayClose || !m_ask || !m_view) {
        event->accept();
        Q_EMIT closed();
        return;
    }
    if (m_asking) {
        // The page did not answer (a hung or crashed renderer): the user's second close wins.
        logWarn(log, L"The page did not answer the close request: closing its window anyway");
        event->accept();
        Q_EMIT closed();
        return;
    }
    event->ignore();
    // Set before the question runs: an answer given from inside m_ask() clears the flag, and
    // setting it afterwards would leave it wrongly pending.
    m_asking = true;
    m_ask();
}

} // namespace ostrel
