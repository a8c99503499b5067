/*
 * Turns a document into an HTML report in two stages: a source writer produces XML, and a
 * stylesheet under the document's install directory transforms it. The constructors fix the
 * stylesheet and everything else is shared, so the four registered classes differ in that path
 * alone. write() picks the source writer afresh on each call, then hands it to DocumentExport
 * together with the stylesheet path, the caller's output and, when one is set, the image folder.
 */
#include "core/report/ReportWriter.h"

#include "core/report/DocumentExport.h"
#include "core/report/DocumentWriters.h"
#include "core/model/ExportSource.h"
#include "base/Logging.h"
#include "base/Text.h"
#include "core/report/OnlyErrorResponsesFilter.h"
#include "core/report/OstrelXmlWriter.h"
#include "core/report/XmlWriter.h"

#include <cctype>

namespace ostrel {

OSTREL_IMPLEMENT_SERIAL(ReportWriter, "ReportWriter", 1)
OSTREL_IMPLEMENT_SERIAL(SummaryReportWriter, "SummaryReportWriter", 1)
OSTREL_IMPLEMENT_SERIAL(DocumentationReportWriter, "DocumentationReportWriter", 1)
OSTREL_IMPLEMENT_SERIAL(ReviewReportWriter, "ReviewReportWriter", 1)
OSTREL_REGISTER_WRITER(ReportWriter)
OSTREL_REGISTER_WRITER(SummaryReportWriter)
OSTREL_REGISTER_WRITER(DocumentationReportWriter)
OSTREL_REGISTER_WRITER(ReviewReportWriter)

log4cpp::Category& ReportWriter::log = logCategory("ReportWriter");

namespace {
constexpr std::wstring_view LEGACY_REPORT_XML = L"Legacy Report XML";
// Paths use "/" here; the folder and file names are fixed because the stylesheets are installed
// beside the programs under these names.
constexpr std::wstring_view DETAIL_REPORT = L"xsl/detail-report.xsl";
constexpr std::wstring_view SUMMARY_REPORT = L"xsl/summary-report.xsl";
constexpr std::wstring_view DOCUMENTATION_REPORT = L"xsl/documentation-report.xsl";
constexpr std::wstring_view REVIEW_REPORT = L"xsl/review-report.xsl";
} // namespace

ReportWriter::ReportWriter()
    : m_stylesheet(DETAIL_REPORT)
{
}
SummaryReportWriter::SummaryReportWriter()
    : ReportWriter(std::wstring(SUMMARY_REPORT))
{
}
DocumentationReportWriter::DocumentationReportWriter()
    : ReportWriter(std::wstring(DOCUMENTATION_REPORT))
{
}
ReviewReportWriter::ReviewReportWriter()
    : ReportWriter(std::wstring(REVIEW_REPORT))
{
}

std::unique_ptr<DocumentWriter> ReportWriter::makeSourceWriter(const ExportSource& document)
{
    // Any nonzero value selects the hand-built form; the default passed here is 0, which selects
    // the archive form.
    if (document.getPreferenceInt(LEGACY_REPORT_XML, 0) != 0)
        return std::make_unique<OstrelXmlWriter>();
    return std::make_unique<XmlWriter>(std::make_shared<OnlyErrorResponsesFilter>());
}

namespace {
// The folder as the start of a relative URL: "./" first, so that no name reads as a scheme, and
// every byte but the unreserved ones percent-encoded.
std::string relativeUrl(const std::wstring& folder)
{
    static constexpr char HEX[] = "0123456789ABCDEF";
    // The folder "My img" becomes "./My%20img/": the space is byte 0x20, whose high half picks '2'
    // and low half '0'. A "/" inside the name is encoded as well, to "%2F".
    std::string url = "./";
    for (const char c : toUtf8(folder)) {
        // isalnum is undefined for negative arguments, and bytes from 0x80 up are negative where
        // char is signed.
        const auto byte = static_cast<unsigned char>(c);
        if (std::isalnum(byte) || c == '-' || c == '.' || c == '_' || c == '~') {
            url += c;
        } else {
            url += '%';
            url += HEX[byte >> 4];
            url += HEX[byte & 0xF];
        }
    }
    return url + "/";
}
} // namespace

void ReportWriter::write(ExportSource& document, std::string& output)
{
    const std::unique_ptr<DocumentWriter> source = makeSourceWriter(document);
    xslt::Parameters parameters;
    // Without a folder the parameter is left out altogether; relativeUrl would turn an empty name
    // into ".//".
    if (!m_imageFolder.empty())
        parameters.push_back({ "imageFolder", relativeUrl(m_imageFolder) });
    DocumentExport::appendTransformed(
        *source, document, document.getInstallDirectory() / m_stylesheet, output, log, parameters);
}

} // namespace ostrel
