#pragma once
// Writes what a save item's variable expression stands for: the expression of the save item
// now playing, with its variable references expanded, as UTF-8 text. It writes nothing, and
// warns, when the item playing is not a save item (the writer works only inside a save item's play).

#include "core/report/DocumentWriter.h"

namespace log4cpp {
class Category;
}

namespace ostrel {

class VariableWriter : public DocumentWriter {
public:
    // The name a save item gives to choose this writer.
    static constexpr std::string_view CLASS_NAME = "VariableWriter";

    void write(ExportSource& document, std::string& output) override;
    [[nodiscard]] std::wstring getExtension() const override { return L"txt"; }

    static log4cpp::Category& log;
};

} // namespace ostrel
