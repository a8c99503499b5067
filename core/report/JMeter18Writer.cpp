#include "core/report/JMeter18Writer.h"

#include "core/report/DocumentWriters.h"
#include "core/report/DocumentExport.h"
#include "core/model/ExportSource.h"
#include "base/Logging.h"
#include "core/report/OstrelXmlWriter.h"

namespace ostrel {

OSTREL_IMPLEMENT_SERIAL(JMeter18Writer, "JMeter18Writer", 1)
OSTREL_REGISTER_WRITER(JMeter18Writer)

log4cpp::Category& JMeter18Writer::log = logCategory("JMeter18Writer");

namespace {
constexpr std::wstring_view JMETER_STYLESHEET = L"xsl/jmeter-2.3.xsl";
} // namespace

void JMeter18Writer::write(ExportSource& document, std::string& output)
{
    OstrelXmlWriter source;
    source.addExclusion(std::string(RESPONSE_CLASS_NAME)); // a test plan replays requests; recorded answers are noise
    // The plan is the script: a masked password left out would make every replayed login fail.
    source.setWriteMaskedValues(true);
    DocumentExport::appendTransformed(
        source, document, document.getInstallDirectory() / JMETER_STYLESHEET, output, log);
}

} // namespace ostrel
