#include "ui/tree/DocumentTreeHost.h"

#include "app/shell/OstrelDoc.h"
#include "base/Logging.h"
#include "core/engine/ScriptEngine.h"
#include "core/engine/Step.h"
#include "ui/tree/ScriptTreeView.h"

#include <QApplication>
#include <QMessageBox>
#include <QPalette>

namespace ostrel {

DocumentTreeHost::DocumentTreeHost(COstrelDoc& document)
    : m_document(document)
{
}

bool DocumentTreeHost::isSelected(long itemId) const { return m_document.isSelected(itemId); }

std::vector<long> DocumentTreeHost::getSelectedItemIds() const { return m_document.getSelectedItemIds(); }

bool DocumentTreeHost::isQuitting() const { return m_document.isQuitRequested(); }

Colour DocumentTreeHost::getWindowTextColour() const
{
    const QColor colour = QApplication::palette().color(QPalette::WindowText);
    return rgb(static_cast<unsigned>(colour.red()), static_cast<unsigned>(colour.green()),
        static_cast<unsigned>(colour.blue()));
}

long DocumentTreeHost::getCurrentStepId() const
{
    const Step* step = m_document.getCurrentStep();
    return step ? step->getId() : 0;
}

void DocumentTreeHost::reportBug(const std::wstring& message)
{
    logError(CScriptTreeView::log, L"%s", message);
    if (!m_document.getEngine().getSilent())
        QMessageBox::warning(QApplication::activeWindow(), QStringLiteral("Ostrel"),
            QString::fromWCharArray(message.data(), static_cast<qsizetype>(message.size())));
}

void DocumentTreeHost::setDocumentModified() { m_document.setModifiedFlag(); }

void DocumentTreeHost::removeResponses(ScriptItem& item) { m_document.removeResponses(&item); }

void DocumentTreeHost::beep() { QApplication::beep(); }

void DocumentTreeHost::setPlayScope(long itemId) { m_document.setPlayScope(itemId); }

bool DocumentTreeHost::isSourceMonitored(long itemId) const { return m_document.isSourceMonitored(itemId); }

std::wstring DocumentTreeHost::findSourceFile(Playable& item, const std::wstring& url)
{
    return m_document.findSourceFile(item, url);
}

void DocumentTreeHost::monitorSource(Playable& item, const std::wstring& location, FindSource find)
{
    m_document.monitorSource(item, location, find);
}

void DocumentTreeHost::stopMonitoringSource(long itemId) { m_document.stopMonitoringSource(itemId); }

} // namespace ostrel
