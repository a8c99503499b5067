#pragma once
// Running a writer over a document into a file, optionally through a stylesheet; and the round
// trip through a private temporary file that the report and JMeter writers share.

#include "platform/xslt/Stylesheet.h"

#include <filesystem>
#include <string>

namespace log4cpp {
class Category;
}

namespace ostrel {

class DocumentWriter;
class ExportSource;

class DocumentExport {
public:
    // Writes the document through `writer` into `file`; with a stylesheet the writer's bytes are
    // transformed first. Throws GenericException (writer, stylesheet, parse and file errors) and
    // xslt::XsltError (a failed transformation). The document's own export operation wraps
    // this, shows the messages and returns false. The parameters go to the stylesheet.
    static void exportToFile(DocumentWriter& writer, ExportSource& document, const std::filesystem::path& file,
        const std::filesystem::path& stylesheet, xslt::WriteMode mode, const xslt::Parameters& parameters = {});

    // Exports through `stylesheet` into a fresh private temporary file, appends its content to
    // `output` and removes it; logs to `log`. The temporary file never outlives the call.
    static void appendTransformed(DocumentWriter& writer, ExportSource& document,
        const std::filesystem::path& stylesheet, std::string& output, log4cpp::Category& log,
        const xslt::Parameters& parameters = {});

    static log4cpp::Category& log;
};

} // namespace ostrel
