#pragma once
// One part of a request's multipart/form-data body: its header lines and its content, which is
// either kept in the item ("script") or read from a file when the request plays ("file").

#include "core/model/ScriptItem.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace ostrel {

class FormPartItem : public ScriptItem {
    OSTREL_DECLARE_SERIAL(FormPartItem)
public:
    static constexpr std::uint32_t SCHEMA = 5;
    static constexpr std::wstring_view SOURCE_SCRIPT = L"script";
    static constexpr std::wstring_view SOURCE_FILE = L"file";

    FormPartItem();
    // A part cut from a body: the headers are the bytes before the first blank line (ANSI, leading
    // line breaks trimmed), the content the bytes after it; without a blank line all is headers.
    FormPartItem(ScriptDocument* document, std::string_view rawPart);
    ~FormPartItem() override;

    [[nodiscard]] const std::wstring& getHeaders() const { return m_headers; }
    void setHeaders(const std::wstring& headers) { m_headers = headers; }
    // Any bytes, NUL included.
    [[nodiscard]] const std::string& getContent() const { return m_content; }
    void setContent(const std::string& content) { m_content = content; }
    [[nodiscard]] bool getSubstituteVariables() const { return m_substituteVariables; }
    void setSubstituteVariables(bool substitute) { m_substituteVariables = substitute; }
    [[nodiscard]] const std::wstring& getSourceType() const { return m_sourceType; }
    void setSourceType(const std::wstring& type) { m_sourceType = type; }
    [[nodiscard]] const std::wstring& getSourceFile() const { return m_sourceFile; }
    void setSourceFile(const std::wstring& file) { m_sourceFile = file; }

    // The quoted text after "filename=" in the headers; empty when absent.
    [[nodiscard]] std::wstring getFileName() const;
    // The field name: the quoted text after the first "name=" (empty when absent or at the start).
    [[nodiscard]] std::wstring getFieldName() const;
    [[nodiscard]] std::wstring toXml() const override;

    // The content, the headers and where the content comes from, in stored order.
    [[nodiscard]] static const PropertyTable<FormPartItem>& propertyTable();

protected:
    void serializePayload(CXArchive& archive, unsigned version) override;

private:
    void archiveContent(CXArchive& archive, const ArchivedFormat& archived);

    std::string m_content;
    std::wstring m_headers;
    std::wstring m_sourceFile;
    std::wstring m_sourceType { SOURCE_SCRIPT };
    bool m_substituteVariables = false;
};

} // namespace ostrel
