#pragma once
// The binary script: the same bytes as saving the document to an ".ol" file.

#include "core/report/DocumentWriter.h"
#include "core/archive/Persistent.h"

namespace log4cpp {
class Category;
}

namespace ostrel {

class OstrelScriptWriter : public Persistent, public DocumentWriter {
    OSTREL_DECLARE_SERIAL(OstrelScriptWriter)
public:
    OstrelScriptWriter() = default;

    // Appends nothing when archiving fails: logs the cause and throws GenericException.
    void write(ExportSource& document, std::string& output) override;
    [[nodiscard]] std::wstring getExtension() const override { return L"ol"; }
    void Serialize(CXArchive&) override { }

    static log4cpp::Category& log;
};

} // namespace ostrel
