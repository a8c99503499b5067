#include "ui/shell/SummaryView.h"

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

namespace ostrel {

namespace {
log4cpp::Category& viewLog = logCategory("CSummaryView");
}

struct SummaryView::Loaded {
    xslt::Stylesheet stylesheet;
};

SummaryView::SummaryView(QWidget* parent)
    : QTextBrowser(parent)
{
    setObjectName(QStringLiteral("SummaryView"));
    setOpenLinks(false);
}

SummaryView::~SummaryView() = default;

std::wstring SummaryView::itemName(ScriptItem& item)
{
    if (const auto* step = dynamic_cast<const Step*>(&item); step && !step->getName().empty())
        return step->getName();
    if (const auto* documented = dynamic_cast<const Documentable*>(&item))
        return documented->getItemName();
    return {};
}

std::wstring SummaryView::buildXml(ScriptItem& item, bool withDescriptions)
{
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
    m_loaded.reset();
    m_failureReported = false;
    m_lastXml.clear();
}

void SummaryView::showItem(ScriptItem& item, bool withDescriptions)
{
    std::wstring xml = buildXml(item, withDescriptions);
    if (xml == m_lastXml)
        return;
    try {
        if (!m_loaded)
            m_loaded = std::make_unique<Loaded>(Loaded { XslUtils::LoadXsl(m_stylesheetPath) });
        const std::wstring html = XslUtils::Transform(m_loaded->stylesheet, xml);
        setHtml(QString::fromStdWString(html));
        m_lastXml = std::move(xml);
    } catch (const std::exception& e) {
        const std::wstring text = format(texts::SUMMARY_STYLESHEET_FAILED, MiscUtils::getErrorMessage(e));
        logError(viewLog, L"%s", text);
        if (!m_failureReported) {
            m_failureReported = true;
            setPlainText(QString::fromStdWString(text));
        }
    }
}

} // namespace ostrel
