#pragma once
// The timing report of the last page load: every HTTP exchange of the last burst of network
// activity with its start and end relative to the first, as HTML made by "xsl/timing-report.xsl".
// It reads the cache of captured exchanges, not the script.

#include "core/browser/RequestInfo.h"
#include "core/report/ReportWriter.h"

namespace ostrel {

class TimingWriter : public ReportWriter {
    OSTREL_DECLARE_SERIAL(TimingWriter)
public:
    // A pause longer than this between two exchanges ends a burst.
    static constexpr long BURST_PAUSE_MS = 5000;

    TimingWriter();

    // Throws GenericException when the stylesheet cannot be read or the transformation fails;
    // nothing is appended then.
    void write(ExportSource& document, std::string& output) override;

    // The "Requests" XML of the last burst among `records` (oldest first). A pause splits the
    // burst only when the earlier exchange started before `limitMs` (the current browse's start).
    [[nodiscard]] static std::wstring requestsXml(const RequestInfo::List& records, long limitMs);

    static log4cpp::Category& log;
};

} // namespace ostrel
