#pragma once
// The response times recorded in a script as a table a spreadsheet can chart: one column per
// active item that collected responses, one row per response or per run of responses that its
// sibling items recorded one after another. UTF-8 CSV, "\n" line ends, every data row ending in
// one empty field after the last column.

#include "core/report/DocumentWriter.h"

#include <ctime>
#include <string>

namespace ostrel {

class ScriptItem;

class ResponseTimeWriter : public DocumentWriter {
public:
    // The name a save item gives to choose this writer.
    static constexpr std::string_view CLASS_NAME = "ResponseTimeWriter";

    // Needs the live document (ExportSource::getDocument); without one it writes the header alone.
    void write(ExportSource& document, std::string& output) override;
    [[nodiscard]] std::wstring getExtension() const override { return L"csv"; }

    // The table of the tree below `root`.
    [[nodiscard]] static std::wstring table(ScriptItem& root);
    // "%H:%M:%S %d %b %Y" in local time with English month names, whatever the locale.
    [[nodiscard]] static std::wstring formatTimeStamp(std::time_t stamp);
};

} // namespace ostrel
