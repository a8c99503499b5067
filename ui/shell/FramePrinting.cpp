#include "ui/shell/FramePrinting.h"

#include "base/Logging.h"

#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrinter>
#include <QWebEngineView>

namespace ostrel {

FramePrinting::FramePrinting(QWidget& window, QWebEngineView& view, std::function<void()> statesChanged)
    : QObject(&window)
    , m_window(window)
    , m_view(view)
    , m_statesChanged(std::move(statesChanged))
{
    connect(&m_view, &QWebEngineView::printFinished, this, [this](bool success) {
        m_printing = false;
        if (!success)
            logWarn(logCategory("CMainFrame"), L"The page could not be printed");
        m_statesChanged();
    });
}

FramePrinting::~FramePrinting() = default;

QPrinter& FramePrinting::printer()
{
    if (!m_printer)
        m_printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    return *m_printer;
}

bool FramePrinting::printPage()
{
    if (m_printing)
        return false;
    const bool print = m_printSetup ? m_printSetup(printer()) : [this] {
        QPrintDialog dialog(&printer(), &m_window);
        return dialog.exec() == QDialog::Accepted;
    }();
    if (!print)
        return false;
    // The page is laid out for the printer by the browser, apart from this thread; the printer
    // (kept for the next print) must live until it has finished.
    m_printing = true;
    m_view.print(&printer());
    m_statesChanged();
    return true;
}

bool FramePrinting::setUpPage()
{
    if (m_pageSetup)
        return m_pageSetup(printer());
    QPageSetupDialog dialog(&printer(), &m_window);
    return dialog.exec() == QDialog::Accepted;
}

} // namespace ostrel
