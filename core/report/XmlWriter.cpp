#include "core/report/XmlWriter.h"

#include "core/report/DocumentWriters.h"
#include "core/model/ExportSource.h"
#include "base/Logging.h"

namespace ostrel {

OSTREL_IMPLEMENT_SERIAL(XmlWriter, "XmlWriter", 1)
OSTREL_REGISTER_WRITER(XmlWriter)

log4cpp::Category& XmlWriter::log = logCategory("XmlWriter");

void XmlWriter::write(ExportSource& document, std::string& output)
{
    logInfo(log, EXPORTING_DOCUMENT);
    // The document runs a store-mode XML archive over a memory buffer with includeExternals
    // set and this writer's filter, and appends what it wrote.
    document.writeXmlArchive(output, m_filter);
}

} // namespace ostrel
