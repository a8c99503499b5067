/*
 * Exports a document as its binary archive bytes, turning any standard exception raised while
 * archiving into a warning with the cause and a GenericException with a general message.
 */
#include "core/report/OstrelScriptWriter.h"

#include "core/report/DocumentWriters.h"
#include "core/model/ExportSource.h"
#include "base/GenericException.h"
#include "base/Logging.h"

namespace ostrel {

OSTREL_IMPLEMENT_SERIAL(OstrelScriptWriter, "OstrelScriptWriter", 1)
OSTREL_REGISTER_WRITER(OstrelScriptWriter)

log4cpp::Category& OstrelScriptWriter::log = logCategory("OstrelScriptWriter");

namespace {
constexpr std::wstring_view SAVE_FAILED = L"Failed to save script:  I/O error or archiving problem";
constexpr std::wstring_view MARSHALLING_FAILED = L"Error marshalling script to memory file";
} // namespace

void OstrelScriptWriter::write(ExportSource& document, std::string& output)
{
    // Collected apart from output, so that an archive failing midway leaves the caller's buffer as
    // it was.
    std::string bytes;
    try {
        document.writeBinaryArchive(bytes);
    } catch (const std::exception& e) {
        logWarn(log, L"%s: %s", SAVE_FAILED, fromUtf8(e.what()));
        throw GenericException(std::wstring(MARSHALLING_FAILED));
    }
    output += bytes;
}

} // namespace ostrel
