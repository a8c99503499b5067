#pragma once
// Turns a whole document into bytes: the XML archive, the hand-built XML export, an HTML report,
// a file for another load-testing tool. Writers are created by class name and run by the
// document's export operation.

#include <string>
#include <string_view>

namespace ostrel {

// Logged (info) by the XML writers when they start.
inline constexpr std::wstring_view EXPORTING_DOCUMENT = L"Exporting document";

class ExportSource;

class DocumentWriter {
public:
    virtual ~DocumentWriter();
    // Appends the document's bytes to `output`, never clearing what is there. Throws
    // GenericException (or a subclass) on failure.
    virtual void write(ExportSource& document, std::string& output) = 0;
    // The file extension, without the dot.
    [[nodiscard]] virtual std::wstring getExtension() const = 0;
};

} // namespace ostrel
