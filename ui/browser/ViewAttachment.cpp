#include "ui/browser/ViewAttachment.h"

#include "ui/browser/DevToolsEndpoint.h"
#include "core/browser/PageChannel.h"
#include "base/GenericException.h"

#include <unistd.h>

#include <set>

namespace ostrel {

namespace {

const wchar_t* const ABANDONED_TEXT = L"The browser stopped waiting for its page: play was stopped";
const char* const MARKER_PREFIX = "about:blank#ostrel-view-";

// The ids of the pages the views of this program are attached to: a popup's page is the listed
// page that none of them has.
std::set<std::string>& attachedTargets()
{
    static std::set<std::string> targets;
    return targets;
}

} // namespace

ViewAttachment::ViewAttachment(Finds finds)
{
    if (finds == Finds::ByMarker) {
        static int s_views = 0;
        m_marker = MARKER_PREFIX + std::to_string(::getpid()) + "-" + std::to_string(++s_views);
    }
}

ViewAttachment::~ViewAttachment()
{
    if (m_connection)
        attachedTargets().erase(m_connection->root().getTargetId());
}

bool ViewAttachment::isMarker(const std::string& url) { return url.starts_with(MARKER_PREFIX); }

devtools::Connection& ViewAttachment::connect()
{
    const std::string marker = m_marker;
    const auto match = [marker](const devtools::PageTarget& target) {
        if (target.type != "page" || attachedTargets().contains(target.id))
            return false;
        return marker.empty() ? !target.url.starts_with(MARKER_PREFIX) : target.url == marker;
    };
    m_connection = DevToolsEndpoint::connect(match, devtools::deadlineAfter(PageChannel::DEFAULT_CALL_TIMEOUT));
    attachedTargets().insert(m_connection->root().getTargetId());
    return *m_connection;
}

void ViewAttachment::leaveCall()
{
    if (--m_calls == 0)
        m_abandon = false;
}

void ViewAttachment::abandonCall()
{
    if (m_calls > 0)
        m_abandon = true;
}

void ViewAttachment::pump()
{
    DevToolsEndpoint::pumpQtEvents();
    // The connection drops the call's entry when its pump throws: a late answer is a stray.
    if (m_abandon)
        throw GenericException(ABANDONED_TEXT);
}

} // namespace ostrel
