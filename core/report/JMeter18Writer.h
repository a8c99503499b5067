#pragma once
// The export for JMeter: the hand-built XML export without recorded responses, transformed into
// a test plan by the stylesheet "xsl/jmeter-2.3.xsl" of the install directory.

#include "core/report/DocumentWriter.h"
#include "core/archive/Persistent.h"

namespace log4cpp {
class Category;
}

namespace ostrel {

class JMeter18Writer : public Persistent, public DocumentWriter {
    OSTREL_DECLARE_SERIAL(JMeter18Writer)
public:
    JMeter18Writer() = default;

    // Throws GenericException or xslt::XsltError; the temporary file is removed either way.
    void write(ExportSource& document, std::string& output) override;
    [[nodiscard]] std::wstring getExtension() const override { return L"jmx"; }
    void Serialize(CXArchive&) override { }

    static log4cpp::Category& log;
};

} // namespace ostrel
