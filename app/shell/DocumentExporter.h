#pragma once
// The export of the program's document: the source the report and export writers read, and
// writing the document through a writer to a file (it implements ExportableDocument for the items
// that save reports). The document owns one and delegates its export operations here.

#include "core/report/ExportableDocument.h"

#include <memory>
#include <string>

namespace ostrel {

class DocumentExportSource;
class DocumentFile;
class ExportSource;
class ScriptDocument;

class DocumentExporter : public ExportableDocument {
public:
    // The file part writes the body the archive exports carry.
    DocumentExporter(ScriptDocument& document, DocumentFile& file);
    ~DocumentExporter() override;

    // What the report and export writers read, made on first use.
    [[nodiscard]] ExportSource& exportSource();
    // The writer's and the file's failures are logged; a failed transformation is also shown.
    [[nodiscard]] bool exportDocument(
        DocumentWriter& writer, const std::wstring& path, const std::wstring& stylesheetPath, ExportMode mode) override;

private:
    ScriptDocument& m_document;
    DocumentFile& m_file;
    std::unique_ptr<DocumentExportSource> m_source;
};

} // namespace ostrel
