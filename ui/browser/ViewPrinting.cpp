/*
 * Serves two paths that meet in the dialog's finished handler. A print request of the web widget
 * creates a printer and opens a dialog over it; the dialog's result either starts the printing or
 * drops the printer. The view's tick calls dismissDialogs, which looks for print dialogs by title
 * among the application's windows rather than through m_dialog, and presses their Cancel button.
 */
#include "ui/browser/ViewPrinting.h"

#include "ui/browser/CBrowserView.h"
#include "ui/toolkit/WindowHelpers.h"
#include "app/shell/PreferenceTable.h"
#include "core/browser/BrowserDocument.h"
#include "core/browser/BrowserList.h"
#include "core/engine/PlayDocument.h"
#include "core/engine/ScriptEngine.h"
#include "core/model/PreferenceSource.h"
#include "core/model/ScriptDocument.h"
#include "base/Logging.h"

#include <QAbstractButton>
#include <QApplication>
#include <QPrintDialog>
#include <QPrinter>
#include <QWebEngineView>

#include <set>

namespace ostrel {

namespace {

log4cpp::Category& viewPrintingLog = logCategory("CBrowserView");

const wchar_t* const CANCEL_CAPTION = L"Cancel";

// A silent play decides by itself, before the preference is looked at. A document without an
// engine or without preferences counts as not asking.
bool dismissalAsked(PlayDocument& document)
{
    const ScriptEngine* engine = document.getScriptEngine();
    if (engine && engine->getSilent())
        return true;
    PreferenceSource* preferences = document.getPreferences();
    return preferences && preferences->getInt(prefs::DISMISS_PRINT_DIALOGS, 0) != 0;
}

} // namespace

// Set on the dialog and compared again in dismissDialogs, so both must keep using this one
// constant.
const wchar_t* const ViewPrinting::DIALOG_TITLE = L"Print";

ViewPrinting::ViewPrinting(CBrowserView& view, QWebEngineView& web)
    : m_view(view)
    , m_web(web)
{
    connect(&m_web, &QWebEngineView::printRequested, this, [this] { onPrintRequested(); });
    // print() returns before the page is printed, so the printer must live until this signal.
    // Dropping it here, after success or failure, also lets the next request in.
    connect(&m_web, &QWebEngineView::printFinished, this, [this](bool printed) {
        logInfo(viewPrintingLog, printed ? L"The page was printed" : L"The page could not be printed");
        m_printer.reset();
    });
}

ViewPrinting::~ViewPrinting() = default;

void ViewPrinting::onPrintRequested()
{
    if (m_dialog || m_printer)
        return; // one print of the page at a time, as the page's own print() waits for it
    m_printer = std::make_unique<QPrinter>();
    auto* dialog = new QPrintDialog(m_printer.get(), &m_view);
    // The closed dialog deletes itself, and m_dialog, a QPointer, then reads null without being
    // reset.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(QString::fromWCharArray(DIALOG_TITLE));
    m_dialog = dialog;
    connect(dialog, &QDialog::finished, this, [this](int result) {
        if (result == QDialog::Accepted && m_printer)
            m_web.print(m_printer.get());
        else
            m_printer.reset();
    });
    logInfo(viewPrintingLog, L"The page asks to be printed");
    dialog->open();
}

int ViewPrinting::dismissDialogs()
{
    PlayDocument* document = m_view.getPlayDocument();
    if (!document || !dismissalAsked(*document))
        return 0;
    auto& browsers = document->get<BrowserDocument>();
    const BrowserList* list = browsers.getBrowserList();
    const auto* primary = dynamic_cast<const CBrowserView*>(browsers.getPrimaryBrowser());
    const QWidget* mainWindow = primary ? primary->window() : nullptr;
    // Several views can sit in one window, so the frames are a set while the views stay a list.
    std::set<const QWidget*> frames;
    std::vector<CBrowserView*> views;
    if (list) {
        for (Browser* browser : *list) {
            if (auto* view = dynamic_cast<CBrowserView*>(browser)) {
                frames.insert(view->window());
                views.push_back(view);
            }
        }
    }
    int dismissed = 0;
    const std::set<std::wstring> cancel { CANCEL_CAPTION };
    // The list is a snapshot, so a dialog closing inside the loop does not disturb the iteration.
    // The title must match exactly: "Print Preview" is passed over.
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (!window->isVisible() || window->windowTitle().toStdWString() != DIALOG_TITLE
            || !MiscUtils::isOstrelWindow(*window, mainWindow, frames))
            continue;
        if (auto* button = qobject_cast<QAbstractButton*>(
                MiscUtils::searchChildren(*window, cancel, MiscUtils::CaptionMatch::Exact))) {
            button->click();
        } else if (auto* dialog = qobject_cast<QDialog*>(window)) {
            dialog->reject();
        } else {
            // Nothing was pressed or rejected, so the window is neither logged nor counted.
            continue;
        }
        logInfo(viewPrintingLog, L"Print dialog dismissed");
        ++dismissed;
    }
    // Every view of the document is touched, not just the one whose page asked, since the dialog
    // is not traced back to its view.
    if (dismissed > 0) {
        for (CBrowserView* view : views)
            if (const auto context = view->getBrowseContext())
                context->touch();
    }
    return dismissed;
}

} // namespace ostrel
