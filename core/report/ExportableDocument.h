#pragma once
// What the report writers' callers need of a script document: writing it through a writer to a
// file. The program's document (and the tests' document) implements it and registers it; callers
// reach it with document.get<ExportableDocument>().

#include <string>

namespace ostrel {

class DocumentWriter;

// How exportDocument treats an existing file.
enum class ExportMode { Replace, Append };

class ExportableDocument {
public:
    ExportableDocument() = default;
    ExportableDocument(const ExportableDocument&) = delete;
    ExportableDocument& operator=(const ExportableDocument&) = delete;
    virtual ~ExportableDocument() = default;

    // Writes the document through the writer (and the stylesheet, when given) to the file.
    [[nodiscard]] virtual bool exportDocument(
        DocumentWriter& writer, const std::wstring& path, const std::wstring& stylesheetPath, ExportMode mode)
        = 0;
};

} // namespace ostrel
