/*
 * Binds the window's command ids to lambdas that reach the browser pane, the play document and the
 * report maker. registerCommands hands them to the caller's register function; they capture this
 * object, so it must outlive their use. Play steps and click captures build a short-lived command
 * object for each run, while the timing report and the pane change are methods that can also be
 * called directly.
 */
#include "ui/shell/FrameKeyCommands.h"

#include "app/shell/PlayPositionCommand.h"
#include "base/GenericException.h"
#include "core/model/MiscUtils.h"
#include "ui/browser/BrowserBarDlg.h"
#include "ui/browser/CBrowserView.h"
#include "ui/shell/ClickCaptureCommand.h"
#include "ui/shell/FrameReports.h"
#include "ui/shell/FrameBrowserPane.h"
#include "ui/toolkit/CUrlCombo.h"

#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QLineEdit>
#include <QTabWidget>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <vector>

namespace ostrel {

namespace {

constexpr std::wstring_view TIMING_WRITER = L"TimingWriter";
constexpr std::wstring_view TIMING_REPORT_FAILED = L"Error occurred while displaying timing report:\r\n\r\n";

} // namespace

FrameKeyCommands::FrameKeyCommands(QWidget& window, PlayDocument& document, RecordingHost& recording,
    FrameBrowserPane& browser, QTabWidget& lowerPane, FrameReports& reports)
    : QObject(&window)
    , m_document(document)
    , m_recording(recording)
    , m_browser(browser)
    , m_lowerPane(lowerPane)
    , m_reports(reports)
    , m_shiftHeld([] { return QApplication::queryKeyboardModifiers().testFlag(Qt::ShiftModifier); })
{
}

void FrameKeyCommands::registerCommands(const Register& on)
{
    on(FOCUS_ADDRESS, [this] {
        QComboBox& combo = m_browser.browserBar().getCombo();
        combo.setFocus(Qt::ShortcutFocusReason);
        // lineEdit() is null while the combo box is not editable; then it just takes the focus.
        if (QLineEdit* edit = combo.lineEdit())
            edit->selectAll();
    });
    on(COMPLETE_RELOAD,
        [this] { m_browser.view().webView()->page()->triggerAction(QWebEnginePage::ReloadAndBypassCache); });
    on(TIMING_REPORT, [this] { showTimingReport(); });
    on(PLAY_POSITION_BACK, [this] { PlayPositionCommand(m_document).back(); });
    on(PLAY_POSITION_FORWARD, [this] { PlayPositionCommand(m_document).forward(); });
    on(CAPTURE_MOUSE_CLICK,
        [this] { static_cast<void>(ClickCaptureCommand(m_document, m_recording).run(QCursor::pos())); });
    on(PREVIOUS_PANE, [this] { focusPreviousPane(); });
}

void FrameKeyCommands::focusPreviousPane()
{
    // The browser view comes first, so index 0 is also the fallback when no pane holds the focus.
    std::vector<QWidget*> panes { m_browser.view().webView() };
    QTabWidget& lower = m_lowerPane;
    // isHidden() tells whether the pane itself was closed, whatever the state of its window; a
    // pane without tabs has no widget to focus and is left out.
    if (!lower.isHidden() && lower.currentWidget())
        panes.push_back(lower.currentWidget());
    std::size_t current = 0;
    if (QWidget* focus = QApplication::focusWidget())
        for (std::size_t pane = 0; pane < panes.size(); ++pane)
            if (panes[pane] == focus || panes[pane]->isAncestorOf(focus))
                current = pane;
    // Adding the size before taking 1 away keeps the unsigned index from wrapping below zero: with
    // two panes and current 0, (0 + 2 - 1) % 2 gives 1, and with one pane the result is 0, the
    // same pane again.
    QWidget* previous = panes[(current + panes.size() - 1) % panes.size()];
    previous->setFocus(Qt::ShortcutFocusReason);
}

void FrameKeyCommands::showTimingReport()
{
    try {
        // An empty function set through setShiftHeld counts as Shift not held.
        if (m_shiftHeld && m_shiftHeld()) {
            m_reports.exportWithDialog(
                std::wstring(TIMING_WRITER), QObject::tr("Save Timing Report"), QStringLiteral("HTML Files (*.html)"));
            return;
        }
        // Without Shift the report goes to a newly numbered file, and the window opens only if
        // writeReport says the file is there.
        const QString path = m_reports.newFilePath(QStringLiteral("timing-"), QStringLiteral(".html"));
        if (m_reports.writeReport(std::wstring(TIMING_WRITER), path.toStdWString()))
            m_reports.showInReportWindow(QObject::tr("Timing Report"), path);
    } catch (const GenericException& e) {
        static_cast<void>(MiscUtils::showMessage(
            std::wstring(TIMING_REPORT_FAILED) + e.getMessage(), MessageStyle::OK | MessageStyle::ICON_ERROR));
    }
}

} // namespace ostrel
