#pragma once
// The content of the page the document's active browser shows, or of one of its frames by name,
// so that a save item can store or mail the current page. When the browser cannot give the page
// it downloads the primary browser's current location instead, with the browser's cookies for it.

#include "core/archive/Persistent.h"
#include "core/report/DocumentWriter.h"

#include <string>

namespace log4cpp {
class Category;
}

namespace ostrel {

class ScriptDocument;

class BrowserContentWriter : public Persistent, public DocumentWriter {
    OSTREL_DECLARE_SERIAL(BrowserContentWriter)
public:
    BrowserContentWriter() = default;

    // Appends the page's bytes as the browser holds them (UTF-8 text here); a frame name that
    // names no frame appends nothing and only warns. Throws GenericException when neither the
    // browser nor a download gives the page.
    void write(ExportSource& document, std::string& output) override;
    [[nodiscard]] std::wstring getExtension() const override { return L"html"; }
    void Serialize(CXArchive&) override { }

    // Empty: the top page.
    void setFrameName(std::wstring name) { m_frameName = std::move(name); }
    [[nodiscard]] const std::wstring& getFrameName() const { return m_frameName; }

    static log4cpp::Category& log;

private:
    void download(ScriptDocument& document, std::string& output);

    std::wstring m_frameName;
};

} // namespace ostrel
