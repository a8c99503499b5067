#pragma once
// Placeholder for an item that lives in a tool file (or, without a file, for a child a step
// inherited from a template). Item writers store a binding in place of such items; item readers
// hand a binding with a file to the document, which replaces it by a fresh copy of the file's
// item. A binding stores only its file name: no id, no children; a loaded one keeps id -1 and
// stays out of the document's cache.

#include "core/model/ScriptItem.h"

#include <memory>
#include <string>
#include <string_view>

namespace ostrel {

class TemplateBinding : public ScriptItem {
    OSTREL_DECLARE_SERIAL(TemplateBinding)
public:
    static constexpr std::wstring_view TOOL_ELEMENT = L"WebScriptTool";

    TemplateBinding();
    // A binding of the document (it gets an id like any item) naming that file (may be empty).
    explicit TemplateBinding(ScriptDocument* document, std::wstring sourceFile = {});

    [[nodiscard]] const std::wstring& getSourceFile() const { return m_sourceFile; }
    void setSourceFile(std::wstring sourceFile) { m_sourceFile = std::move(sourceFile); }
    [[nodiscard]] const std::wstring& getValue() const { return m_value; }
    void setValue(std::wstring value) { m_value = std::move(value); }
    [[nodiscard]] const std::wstring& getKey() const { return m_key; }
    void setKey(std::wstring key) { m_key = std::move(key); }

    // Reads the item of the tool file, with fresh ids of the binding's document, and marks it as
    // coming from sourceFile (as written). A relative sourceFile is resolved against the document
    // file `documentPath`, else looked for in the default tools folder. Throws
    // MissingTemplateException with the resolved path when the file cannot be opened, and
    // ArchiveException when it is not a tool file or cannot be read.
    [[nodiscard]] std::unique_ptr<ScriptItem> load(std::wstring_view documentPath = {});
    // The file load reads: sourceFile resolved as described there.
    [[nodiscard]] std::wstring resolvePath(std::wstring_view documentPath) const;

    // Only "sourceFile"; the binding takes the archive's document without taking an id.
    void Serialize(CXArchive& archive) override;

    static log4cpp::Category& log;

private:
    void declareProperties();

    std::wstring m_sourceFile;
    std::wstring m_value;
    std::wstring m_key;
};

} // namespace ostrel
