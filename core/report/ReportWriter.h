#pragma once
// HTML reports: the played document exported as XML and transformed by a stylesheet from the
// install directory's "xsl" folder. The subclasses only pick another stylesheet.

#include "core/report/DocumentWriter.h"
#include "core/archive/Persistent.h"

#include <memory>
#include <string>

namespace log4cpp {
class Category;
}

namespace ostrel {

class ReportWriter : public Persistent, public DocumentWriter {
    OSTREL_DECLARE_SERIAL(ReportWriter)
public:
    ReportWriter();

    // With the preference "Legacy Report XML" set the report reads the hand-built export (every
    // response included); otherwise the XML archive form without uneventful responses. Throws
    // GenericException or xslt::XsltError; the temporary file is removed either way.
    void write(ExportSource& document, std::string& output) override;
    [[nodiscard]] std::wstring getExtension() const override { return L"html"; }
    void Serialize(CXArchive&) override { }

    // Where the report finds the captured images exported beside it (a folder name relative to
    // the report, as the save item names it); empty: the report shows no images.
    void setImageFolder(const std::wstring& folder) { m_imageFolder = folder; }

    // Relative to the install directory.
    [[nodiscard]] const std::wstring& getStylesheet() const { return m_stylesheet; }
    // The writer that produces the XML the stylesheet reads, chosen by the document's preference.
    [[nodiscard]] static std::unique_ptr<DocumentWriter> makeSourceWriter(const ExportSource& document);

    static log4cpp::Category& log;

protected:
    explicit ReportWriter(std::wstring stylesheet)
        : m_stylesheet(std::move(stylesheet))
    {
    }

private:
    std::wstring m_stylesheet;
    std::wstring m_imageFolder;
};

class SummaryReportWriter : public ReportWriter {
    OSTREL_DECLARE_SERIAL(SummaryReportWriter)
public:
    SummaryReportWriter();
};

class DocumentationReportWriter : public ReportWriter {
    OSTREL_DECLARE_SERIAL(DocumentationReportWriter)
public:
    DocumentationReportWriter();
};

class ReviewReportWriter : public ReportWriter {
    OSTREL_DECLARE_SERIAL(ReviewReportWriter)
public:
    ReviewReportWriter();
};

} // namespace ostrel
