/*
 * Answers the script tree's questions and carries out its requests by passing them to the
 * document's parts: selection, playback, source monitors and variables. It holds just a reference
 * to the document, which must outlive it, and caches nothing, so each answer reflects the current
 * state. Evaluating an expression in a page is the exception in shape: its result comes through a
 * callback after the call has returned.
 */
#include "ui/tree/DocumentTreeHost.h"

#include "app/shell/FormRecapture.h"
#include "app/shell/DocumentCommands.h"
#include "app/shell/OstrelDoc.h"
#include "base/GenericException.h"
#include "base/Logging.h"
#include "core/browser/Browser.h"
#include "core/browser/PageCapability.h"
#include "core/engine/ScriptEngine.h"
#include "core/engine/Step.h"
#include "core/model/MiscUtils.h"
#include "ui/tree/ScriptTreeView.h"

#include <QApplication>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineView>
#include <QPalette>

namespace ostrel {

DocumentTreeHost::DocumentTreeHost(COstrelDoc& document)
    : m_document(document)
{
}

bool DocumentTreeHost::isSelected(long itemId) const { return m_document.selection().isSelected(itemId); }

std::vector<long> DocumentTreeHost::getSelectedItemIds() const { return m_document.selection().getIds(); }

bool DocumentTreeHost::isQuitting() const { return m_document.isQuitRequested(); }

// The palette is read on each call, so a changed colour scheme shows up at the next query.
Colour DocumentTreeHost::getWindowTextColour() const
{
    const QColor colour = QApplication::palette().color(QPalette::WindowText);
    return rgb(static_cast<unsigned>(colour.red()), static_cast<unsigned>(colour.green()),
        static_cast<unsigned>(colour.blue()));
}

// Gives 0 when playback has no current step, so callers must treat 0 as "none" and not as an item.
long DocumentTreeHost::getCurrentStepId() const
{
    const Step* step = m_document.play().getCurrentStep();
    return step ? step->getId() : 0;
}

// The message is logged in either case; the box is left out in silent mode, where it would hold up
// an unattended run.
void DocumentTreeHost::reportBug(const std::wstring& message)
{
    logError(CScriptTreeView::log, L"%s", message);
    if (!m_document.getEngine().getSilent())
        static_cast<void>(MiscUtils::showMessage(message, MessageStyle::OK | MessageStyle::ICON_WARNING));
}

void DocumentTreeHost::setDocumentModified() { m_document.setModifiedFlag(); }

void DocumentTreeHost::removeResponses(ScriptItem& item) { DocumentCommands(m_document).removeResponses(&item); }

void DocumentTreeHost::beep() { QApplication::beep(); }

void DocumentTreeHost::setPlayScope(long itemId) { m_document.play().setPlayScope(itemId); }

bool DocumentTreeHost::isSourceMonitored(long itemId) const { return m_document.sourceMonitors().isMonitored(itemId); }

std::wstring DocumentTreeHost::findSourceFile(Playable& item, const std::wstring& url)
{
    return m_document.sourceMonitors().findSourceFile(item, url);
}

void DocumentTreeHost::monitorSource(Playable& item, const std::wstring& location, FindSource find)
{
    m_document.sourceMonitors().monitor(item, location, find);
}

void DocumentTreeHost::stopMonitoringSource(long itemId) { m_document.sourceMonitors().stop(itemId); }

void DocumentTreeHost::linkVariableToScript(const std::wstring& name)
{
    m_document.variables().linkVariableToScript(name);
}

void DocumentTreeHost::recaptureForm(FormPopulator& populator, KeepValues keep, Undo::Chained chained)
{
    formcapture::recapture(populator, keep, chained);
}

// A browser that is, or contains, a web view is asked through its page; others go through
// PageCapability. `done` may run after the caller's frame is gone, so it must not capture
// references to locals.
void DocumentTreeHost::evaluateLater(
    Browser& browser, const std::wstring& expression, std::function<void(std::optional<std::wstring>)> done)
{
    // The program's browser views are widgets holding a web view: its page answers later, on
    // this thread, and the GUI goes on meanwhile.
    if (auto* widget = dynamic_cast<QWidget*>(&browser)) {
        auto* web = qobject_cast<QWebEngineView*>(widget);
        // The browser widget may be a container, so its descendants are searched for the view.
        if (!web)
            web = widget->findChild<QWebEngineView*>();
        if (web && web->page()) {
            web->page()->runJavaScript(QString::fromStdWString(expression), QWebEngineScript::MainWorld,
                [done = std::move(done)](const QVariant& value) {
                    // An invalid QVariant means no result and becomes nullopt, which keeps it
                    // distinct from an empty string returned by the script.
                    done(value.isValid() ? std::optional<std::wstring>(value.toString().toStdWString()) : std::nullopt);
                });
            return;
        }
    }
    std::optional<std::wstring> value;
    try {
        // Without the capability, or after a GenericException, `value` stays nullopt and `done` is
        // still called, so the caller is not left waiting.
        if (auto* scripts = browser.as<PageCapability>())
            value = scripts->evaluateText({}, expression);
    } catch (const GenericException& error) {
        logWarn(CScriptTreeView::log, L"Unable to evaluate in the page: %s", error.getMessage());
    }
    // Answered as the view would: later, from the event loop.
    QTimer::singleShot(0, [done = std::move(done), value] { done(value); });
}

} // namespace ostrel
