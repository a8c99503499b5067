/*
 * Passes a browse's start and its completion to the relay signal, when one is set, then to the
 * browser's own slots.
 */
#include "core/browser/Browser.h"

#include "core/browser/BrowseContext.h"

namespace ostrel {

Browser::~Browser() = default;

void Browser::announceStarted(const std::shared_ptr<BrowseContext>& context)
{
    // Counted before the signals fire, so a slot that reads startedCount() already finds this
    // browse included.
    ++m_startedCount;
    if (m_startedRelay)
        (*m_startedRelay)(context);
    browseStartedSignal(context);
}

void Browser::announceComplete(const std::shared_ptr<BrowseContext>& context)
{
    if (m_completeRelay)
        (*m_completeRelay)(context);
    browseCompleteSignal(context);
}

} // namespace ostrel
