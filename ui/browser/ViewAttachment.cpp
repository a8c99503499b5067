/*
 * Counts the calls waiting for a page and ends them through one shared flag. abandonCall() raises
 * the flag only while a call waits, pump() throws once it is up, and leaveCall() lowers it when
 * the last call is out. With nested calls it stays up until then, so an outer wait ends at its
 * next pump too.
 */
#include "ui/browser/ViewAttachment.h"

#include "ui/browser/DevToolsEndpoint.h"
#include "core/browser/PageChannel.h"
#include "base/GenericException.h"
#include "platform/devtools/Connection.h"

#include <unistd.h>

namespace ostrel {

namespace {

const wchar_t* const ABANDONED_TEXT = L"The browser stopped waiting for its page: play was stopped";
const char* const MARKER_PREFIX = "about:blank#ostrel-view-";

} // namespace

ViewAttachment::ViewAttachment(Finds finds)
{
    // The second such view of process 4242 gets about:blank#ostrel-view-4242-2; an Unclaimed view
    // keeps an empty marker.
    if (finds == Finds::ByMarker) {
        static int s_views = 0;
        m_marker = MARKER_PREFIX + std::to_string(::getpid()) + "-" + std::to_string(++s_views);
    }
}

ViewAttachment::~ViewAttachment() = default;

bool ViewAttachment::isMarker(const std::string& url) { return url.starts_with(MARKER_PREFIX); }

devtools::Connection& ViewAttachment::connect(QWebEnginePage& page)
{
    m_connection = DevToolsEndpoint::connect(page, devtools::deadlineAfter(PageChannel::DEFAULT_CALL_TIMEOUT));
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
    // Events run first, so an abandonCall() made by one of them ends the wait in this same pump.
    DevToolsEndpoint::pumpQtEvents();
    // The connection drops the call's entry when its pump throws: a late answer is a stray.
    if (m_abandon)
        throw GenericException(ABANDONED_TEXT);
}

} // namespace ostrel
