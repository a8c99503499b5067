/*
 * Leaves placeholders out of every save, and recorded responses only when asked, by combining its
 * own name test with NoResponseFilter.
 */
#include "app/shell/SaveFilter.h"

#include "app/browserhost/RecordingRequest.h"
#include "app/shell/NoResponseFilter.h"
#include "core/archive/Persistent.h"
#include "core/model/ExportSource.h"

#include <string_view>

namespace ostrel {

namespace {
// Compares the exact class name, so a subclass with its own name would not match.
bool isPlaceholder(std::string_view className) { return className == RecordingRequest::s_runtimeClass.name; }
} // namespace

SaveFilter::SaveFilter(Responses responses)
    : m_responses(responses)
{
}

bool SaveFilter::excludesClass(const RuntimeClass& runtimeClass) const
{
    return isPlaceholder(runtimeClass.name)
        || (m_responses == Responses::LeaveOut && NoResponseFilter().excludesClass(runtimeClass));
}

// Must apply the same rule as excludesClass, here by the item's class name.
bool SaveFilter::excludes(const ExportItem& item) const
{
    return isPlaceholder(item.getClassName())
        || (m_responses == Responses::LeaveOut && NoResponseFilter().excludes(item));
}

} // namespace ostrel
