/*
 * Runs an export writer over the document and turns its failures into a logged message and a false
 * result. The source is made once and reused; it holds references to the document and the file
 * part, which must outlive the exporter.
 */
#include "app/shell/DocumentExporter.h"

#include "app/shell/DocumentExportSource.h"
#include "base/GenericException.h"
#include "base/Logging.h"
#include "core/model/MiscUtils.h"
#include "core/report/DocumentExport.h"
#include "platform/xslt/XsltError.h"

#include <filesystem>

namespace ostrel {

namespace {
log4cpp::Category& documentExporterLog = logCategory("COstrelDoc");
constexpr std::wstring_view WRITER_FAILED = L"Export to %s failed: %s";
constexpr std::wstring_view TRANSFORM_FAILED_SHOWN = L"An error occurred while transforming your XML Document:";
constexpr std::wstring_view TRANSFORM_FAILED = L"Error occurred while transforming XML using stylesheet %s: %s";
} // namespace

DocumentExporter::DocumentExporter(ScriptDocument& document, DocumentFile& file)
    : m_document(document)
    , m_file(file)
{
}

// Defined here because the header only forward-declares DocumentExportSource, which unique_ptr
// must see complete to delete.
DocumentExporter::~DocumentExporter() = default;

ExportSource& DocumentExporter::exportSource()
{
    if (!m_source)
        m_source = std::make_unique<DocumentExportSource>(m_document, m_file);
    return *m_source;
}

bool DocumentExporter::exportDocument(
    DocumentWriter& writer, const std::wstring& path, const std::wstring& stylesheetPath, ExportMode mode)
{
    // Only the two exception types below become false; others pass through to the caller.
    try {
        DocumentExport::exportToFile(writer, exportSource(), std::filesystem::path(path),
            std::filesystem::path(stylesheetPath),
            mode == ExportMode::Append ? xslt::WriteMode::Append : xslt::WriteMode::Replace);
        return true;
    } catch (const xslt::XsltError& e) {
        const std::wstring message = e.getMessage();
        logError(documentExporterLog, TRANSFORM_FAILED, stylesheetPath, message);
        MiscUtils::showMessage(std::wstring(TRANSFORM_FAILED_SHOWN) + L"\r\n\r\n\t" + message,
            MessageStyle::OK | MessageStyle::ICON_ERROR);
    } catch (const GenericException& e) {
        logError(documentExporterLog, WRITER_FAILED, path, e.getMessage());
    }
    return false;
}

} // namespace ostrel
