#pragma once
// The file of the program's document: New, Open and Save, the body in both archive forms,
// templates and tools, the repair of item ids after a load, and what a load leaves behind (its
// warnings, the page a non-script path opened). The document owns one and registers it: a
// load-test session copies its main document's body through it. Runs on the document's thread (a
// session copies the body on the thread that creates it, which may read the main document).

#include "base/GenericException.h"

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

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

    // The "Save Response Content?" question: whether to save the responses, and whether the
    // user ticked "Remember my decision".
    struct SaveResponsesAnswer {
        bool saveResponses = true;
        bool remember = false;
    };
    using SaveResponsesQuestion = std::function<SaveResponsesAnswer()>;
    // Whether to load a file of a newer program version (the file's and the program's codes).
    using UpgradeQuestion = std::function<bool(int fileVersion, int programVersion)>;

    // --- hooks of the host (all optional) ---
    void setSaveResponsesQuestion(SaveResponsesQuestion question) { m_saveResponsesQuestion = std::move(question); }
    void setUpgradeQuestion(UpgradeQuestion question) { m_upgradeQuestion = std::move(question); }
    // Variables given on the command line: defined in the first body read, then emptied. Not
    // owned; unset it before it goes.
    void setCommandLineVariables(std::map<std::wstring, std::wstring>* variables)
    {
        m_commandLineVariables = variables;
    }

    // Empties the document: also the first step of every New and every load (see the
    // implementation for the order, which matters).
    void resetDocument();
    bool onNewDocument();
    // A script, template or tool by the path's ending; false when nothing was opened (then the
    // document is a new untitled one when the failure emptied it).
    bool onOpenDocument(const std::wstring& path);
    // Writes beside the file and replaces it only when everything was written.
    bool onSaveDocument(const std::wstring& path);
    // The path the document is saved to by default (the document's getPathName).
    void setPathName(std::wstring path);

    // An item played since the script was opened or saved: its results (records and counts) are
    // the script's and go with it when it is saved. Unlike an edit, they leave the modified flag
    // alone (an unsaved script starts no external threads). Clearing the modified flag forgets them.
    [[nodiscard]] bool hasUnsavedResults() const { return m_unsavedResults; }
    void noteResults() { m_unsavedResults = true; }
    void forgetResults() { m_unsavedResults = false; }
    // The warnings items left while the last file was read; the view shows them once and empties them.
    [[nodiscard]] std::vector<std::wstring>& getLoadWarnings() { return m_loadWarnings; }
    // The page a non-script path opened (the browser view opens it first when it shows).
    [[nodiscard]] const std::wstring& getPageToOpen() const { return m_pageToOpen; }
    // The display name of the tool loaded or to be saved.
    [[nodiscard]] const std::wstring& getToolName() const { return m_toolName; }
    void setToolName(std::wstring name) { m_toolName = std::move(name); }
    [[nodiscard]] bool isToolDocument() const { return m_isToolDocument; }
    void setToolDocument(bool tool) { m_isToolDocument = tool; }

    // Reads or writes the document body by the archive's direction.
    void serializeDocumentBody(CXArchive& archive);
    void serializeTemplate(CXArchive& archive);
    void serializeTool(CXArchive& archive);
    // Raises the next id above every id in the tree and the data sources.
    void validateScriptIds();

private:
    [[nodiscard]] bool saveResponsesChoice();
    void reportSaveLoadException(const std::wstring& path, const std::wstring& message, bool saving);
    void readBody(CXArchive& archive);
    void readPlayHandlers(CXArchive& archive);
    void writeBody(CXArchive& archive);
    void readDataSources(CXArchive& archive);
    void writeDataSources(CXArchive& archive);
    void adjustRecordingStep();
    void setDocumentOfTree();

    COstrelDoc& m_document;
    std::wstring m_toolName;
    std::wstring m_pageToOpen;
    std::vector<std::wstring> m_loadWarnings;
    std::map<std::wstring, std::wstring>* m_commandLineVariables = nullptr;
    SaveResponsesQuestion m_saveResponsesQuestion;
    UpgradeQuestion m_upgradeQuestion;
    bool m_isToolDocument = false;
    bool m_unsavedResults = false;
};

} // namespace ostrel
