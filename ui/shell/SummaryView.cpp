/*
 * Turns a script item into XML and then, through a stylesheet, into the HTML page shown. Document
 * hints only change the state: which item is current and whether the last XML still counts. The
 * page itself changes when refresh resolves the current id to an item and hands it to showItem.
 * That method compares the new XML with the last one rendered, so code that needs a redraw of
 * unchanged data must clear m_lastXml first. Clicks act on the item shown last, which may differ
 * from the current one until the next refresh.
 */
#include "ui/shell/SummaryView.h"

#include "app/shell/DocumentHints.h"
#include "app/tree/HandlerFactory.h"
#include "app/tree/ItemHandler.h"
#include "base/GenericException.h"
#include "base/Logging.h"
#include "core/engine/Documentable.h"
#include "core/engine/Step.h"
#include "core/model/MiscUtils.h"
#include "core/model/ScriptItem.h"
#include "core/model/Summary.h"
#include "core/model/XmlEscape.h"
#include "core/report/XslUtils.h"
#include "platform/xslt/XsltError.h"
#include "ui/shell/ShellTexts.h"

#include <QUrl>

namespace ostrel {

namespace {
log4cpp::Category& viewLog = logCategory("CSummaryView");
}

// Defined here so that the header needs no XSLT types.
struct SummaryView::Loaded {
    xslt::Stylesheet stylesheet;
};

SummaryView::SummaryView(QWidget* parent)
    : QTextBrowser(parent)
{
    setObjectName(QStringLiteral("SummaryView"));
    // Otherwise QTextBrowser would follow a clicked link itself and replace the summary.
    setOpenLinks(false);
    connect(this, &QTextBrowser::anchorClicked, this, &SummaryView::onLinkClicked);
}

void SummaryView::onLinkClicked(const QUrl& link)
{
    // Compares only the fragment, so the rest of the link does not matter.
    if (link.fragment() != QLatin1String(EDIT_DESCRIPTION.data(), static_cast<qsizetype>(EDIT_DESCRIPTION.size())))
        return;
    logInfo(viewLog, L"Edit description selected in summary view");
    HandlerFactory* factory = m_handlerFactory ? m_handlerFactory() : nullptr;
    ItemHandler* handler = factory ? factory->getHandler(m_shownId) : nullptr;
    if (!handler) {
        logWarn(viewLog, L"Attempt to edit description for item %d with no handler", m_shownId);
        return;
    }
    // A handler alone is not enough: the item must also have its place in the tree before the
    // editor opens.
    if (!factory->getTreeItemForId(m_shownId)) {
        logWarn(viewLog, L"Attempt to edit description for item %d with no tree item", m_shownId);
        return;
    }
    static_cast<void>(handler->editDocumentation(ItemHandler::WithUndo::Yes));
}

// Defaulted here, where Loaded is complete, because unique_ptr cannot delete an incomplete type.
SummaryView::~SummaryView() = default;

std::wstring SummaryView::itemName(ScriptItem& item)
{
    // A step with an empty name falls through to the documented name below.
    if (const auto* step = dynamic_cast<const Step*>(&item); step && !step->getName().empty())
        return step->getName();
    if (const auto* documented = dynamic_cast<const Documentable*>(&item))
        return documented->getItemName();
    return {};
}

std::wstring SummaryView::buildXml(ScriptItem& item, bool withDescriptions)
{
    // The name, description and id elements are written even when they have no text, so the
    // stylesheet finds the same structure for every item. The summary's own XML goes in unescaped,
    // as it is markup.
    std::wstring xml = L"<summaryview><name>";
    const auto* documented = dynamic_cast<const Documentable*>(&item);
    xml += escapeXmlAttribute(itemName(item));
    xml += L"</name><description>";
    if (withDescriptions && documented)
        xml += escapeXmlAttribute(documented->getDocumentation());
    xml += L"</description><id>" + std::to_wstring(item.getId()) + L"</id>";
    if (const auto* summarized = dynamic_cast<const Summarizable*>(&item))
        xml += summarized->getSummary().toXml();
    xml += L"<references></references></summaryview>";
    return xml;
}

void SummaryView::setStylesheet(std::filesystem::path path)
{
    m_stylesheetPath = std::move(path);
    reloadStylesheet();
}

void SummaryView::setStylesheetIfChanged(const std::filesystem::path& path)
{
    if (path != m_stylesheetPath)
        setStylesheet(path);
}

void SummaryView::reloadStylesheet()
{
    // The XML is forgotten along with the stylesheet; otherwise showItem would see unchanged XML
    // and keep the page made by the old stylesheet.
    m_loaded.reset();
    m_failureReported = false;
    m_lastXml.clear();
}

void SummaryView::onUpdate(long hint, Persistent* object)
{
    switch (hint) {
    case hints::TREE_SELECTION_CHANGED:
        // Both casts give null for a null object, so a selection without a summarizable item
        // leaves the current one in place.
        if (auto* item = dynamic_cast<ScriptItem*>(object); item && dynamic_cast<Summarizable*>(object)) {
            m_currentId = item->getId();
            m_lastXml.clear();
        }
        break;
    case hints::DOCUMENTATION_EDITED:
        m_lastXml.clear();
        break;
    case hints::STARTUP_DOCUMENT_OPENED:
    case hints::DOCUMENT_OPENED:
    case hints::DOCUMENT_RESET:
        // The ids of the old script mean other items (or none) in the new one.
        m_currentId = 0;
        break;
    case hints::STYLESHEETS_RELOADED:
        reloadStylesheet();
        break;
    default:
        break;
    }
}

void SummaryView::refresh(ScriptItem& root, bool withDescriptions)
{
    // An id that is no longer found falls back to the root for this refresh only: m_currentId is
    // kept, so the item is shown again if it returns.
    ScriptItem* item = m_currentId != 0 ? root.find(m_currentId) : &root;
    if (!item || !dynamic_cast<Summarizable*>(item))
        item = &root;
    showItem(*item, withDescriptions);
}

void SummaryView::showItem(ScriptItem& item, bool withDescriptions)
{
    // Set before the early return, so a click finds the right item even when nothing is rendered.
    m_shownId = item.getId();
    std::wstring xml = buildXml(item, withDescriptions);
    if (xml == m_lastXml)
        return;
    try {
        // Loaded at the first show that needs it. If loading throws, m_loaded stays empty and the
        // next show tries again.
        if (!m_loaded)
            m_loaded = std::make_unique<Loaded>(Loaded { XslUtils::LoadXsl(m_stylesheetPath) });
        const std::wstring html = XslUtils::Transform(m_loaded->stylesheet, xml);
        setHtml(QString::fromStdWString(html));
        // Remembered only after a successful render, so a failed one is not mistaken for up to
        // date.
        m_lastXml = std::move(xml);
    } catch (const std::exception& e) {
        const std::wstring text = format(texts::SUMMARY_STYLESHEET_FAILED, MiscUtils::getErrorMessage(e));
        // Passed as an argument, not as the format, so a percent sign in the error message is not
        // read as a placeholder.
        logError(viewLog, L"%s", text);
        // Every failure is logged, but only the first replaces the page until the stylesheet is
        // reloaded.
        if (!m_failureReported) {
            m_failureReported = true;
            setPlainText(QString::fromStdWString(text));
        }
    }
}

} // namespace ostrel
