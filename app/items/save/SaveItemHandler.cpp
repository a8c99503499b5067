#include "app/items/save/SaveItemHandler.h"

#include "app/items/save/SaveItem.h"
#include "app/tree/HandlerRegistry.h"
#include "base/Text.h"
#include "core/report/ReportWriter.h"

namespace ostrel {

// EmailItem has no handler of its own: being a SaveItem, it finds this one along its class chain.
OSTREL_REGISTER_HANDLER(SaveItem, SaveItemHandler)

namespace {
// The writer class the item stores for the HTML report, which the label names as a report.
bool writesReport(const SaveItem& item) { return item.getWriterClass() == fromUtf8(ReportWriter::s_runtimeClass.name); }
} // namespace

SaveItemHandler::SaveItemHandler(HandlerFactory& factory, SaveItem& item)
    : ItemHandler(factory, item, DESCRIPTION)
    , m_item(item)
{
    updateLabel();
}

int SaveItemHandler::getImageIndex() { return m_item.getSendType() != SaveItem::SEND_FILE ? IMAGE_EMAIL : IMAGE_FILE; }

void SaveItemHandler::updateLabel()
{
    if (m_item.getSendType() != SaveItem::SEND_FILE) {
        std::wstring recipients = m_item.getEmailTo();
        if (!m_item.getEmailCC().empty())
            recipients += L" / " + m_item.getEmailCC();
        m_label = format(writesReport(m_item) ? L"Send Report to %s" : L"Send Email to %s", recipients);
        return;
    }
    const std::wstring prefix = m_item.getAppendMode() ? L"Append to " : L"Save to ";
    const std::wstring suffix = m_item.getShowSavedFile() ? L" and Display " : L" ";
    m_label = format(writesReport(m_item) ? L"%sReport as %s%s" : L"%sfile %s%s", prefix, m_item.getFileName(), suffix);
}

} // namespace ostrel
