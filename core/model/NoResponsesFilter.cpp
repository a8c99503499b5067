/*
 * Compares class names for exact equality with RESPONSE_CLASS_NAME, so a class under any other
 * name passes, even a derived one.
 */
#include "core/model/NoResponsesFilter.h"

#include "core/model/ExportSource.h"
#include "core/archive/Persistent.h"

namespace ostrel {

bool NoResponsesFilter::excludesClass(const RuntimeClass& runtimeClass) const
{
    return runtimeClass.name == RESPONSE_CLASS_NAME;
}

bool NoResponsesFilter::excludes(const ExportItem& item) const { return item.getClassName() == RESPONSE_CLASS_NAME; }

} // namespace ostrel
