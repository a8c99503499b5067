/*
 * Holds the destructors of the export interfaces, the default refusal of a binary form, and the
 * filter that leaves out responses with nothing to report.
 */
#include "core/report/DocumentWriter.h"

#include "core/model/ExportSource.h"
#include "core/report/OnlyErrorResponsesFilter.h"
#include "core/archive/SerializationFilter.h"
#include "base/GenericException.h"

namespace ostrel {

DocumentWriter::~DocumentWriter() = default;
ExportItem::~ExportItem() = default;
ExportSource::~ExportSource() = default;
SerializationFilter::~SerializationFilter() = default;

void ExportSource::writeBinaryArchive(std::string&)
{
    throw GenericException(std::wstring(L"This document has no binary script form"));
}

bool OnlyErrorResponsesFilter::excludesClass(const RuntimeClass&) const { return false; }

bool OnlyErrorResponsesFilter::excludes(const ExportItem& item) const
{
    if (item.getClassName() != std::string(RESPONSE_CLASS_NAME))
        return false;
    const auto summary = item.getSummary();
    // A response without a summary is kept, and so is one with a single warning; only three zero
    // counts exclude it.
    return summary && summary->failures == 0 && summary->warnings == 0 && summary->assertions == 0;
}

} // namespace ostrel
