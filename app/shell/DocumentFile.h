#pragma once
// The file body of the program's document: the body in both archive forms, templates and tools,
// and the repair of item ids after a load. The document owns one and registers it: a load-test
// session copies its main document's body through it. Runs on the document's thread (a session
// copies the body on the thread that creates it, which may read the main document).

#include "base/GenericException.h"

#include <string_view>

namespace ostrel {

class COstrelDoc;
class CXArchive;

class DocumentFile {
public:
    // The element a template's items sit in.
    static constexpr std::wstring_view TEMPLATE_ELEMENT = L"WebScriptTemplate";
    static constexpr std::string_view TEST_ITEM_CLASS = "TestItem";
    static constexpr std::wstring_view LOAD_CANCELLED = L"Loading of a script of a newer version was cancelled";

    // Thrown when the user declines to load a file of a newer version: no further message.
    class LoadCancelled : public GenericException {
    public:
        LoadCancelled();
    };

    explicit DocumentFile(COstrelDoc& document)
        : m_document(document)
    {
    }
    DocumentFile(const DocumentFile&) = delete;
    DocumentFile& operator=(const DocumentFile&) = delete;

    // Reads or writes the document body by the archive's direction.
    void serializeDocumentBody(CXArchive& archive);
    void serializeTemplate(CXArchive& archive);
    void serializeTool(CXArchive& archive);
    // Raises the next id above every id in the tree and the data sources.
    void validateScriptIds();

private:
    void readBody(CXArchive& archive);
    void readPlayHandlers(CXArchive& archive);
    void writeBody(CXArchive& archive);
    void readDataSources(CXArchive& archive);
    void writeDataSources(CXArchive& archive);
    void adjustRecordingStep();
    void setDocumentOfTree();

    COstrelDoc& m_document;
};

} // namespace ostrel
