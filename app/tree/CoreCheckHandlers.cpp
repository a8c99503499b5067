/*
 * Builds the tree labels of two kinds of check from the check's current settings. Registration
 * ties each handler to its item class; the constructor makes the first label, and updateLabel
 * rebuilds it from the check on every call.
 */
#include "app/tree/CoreCheckHandlers.h"

#include "app/tree/HandlerRegistry.h"
#include "core/browser/ResponseCheckItem.h"
#include "core/engine/SummaryCheckItem.h"
#include "base/Text.h"

namespace ostrel {

OSTREL_REGISTER_HANDLER(ResponseCheckItem, ResponseCheckItemHandler)
OSTREL_REGISTER_HANDLER(SummaryCheckItem, SummaryCheckItemHandler)

ResponseCheckItemHandler::ResponseCheckItemHandler(HandlerFactory& factory, ResponseCheckItem& check)
    : CheckItemHandler(factory, check, DESCRIPTION)
    , m_check(check)
{
    updateLabel();
}

void ResponseCheckItemHandler::updateLabel()
{
    const long minSeconds = m_check.getMinSeconds();
    const long maxSeconds = m_check.getMaxSeconds();
    // A minimum of 0 or less drops the lower bound: 0 and 5 give "< 5 s", 2 and 5 give "2 to 5 s".
    // The size part follows the same rule.
    m_label = L"Check Time "
        + (minSeconds <= 0 ? format(L"< %d s", maxSeconds) : format(L"%d to %d s", minSeconds, maxSeconds));
    if (m_check.getCheckSize()) {
        const long minSize = m_check.getMinSizeKB();
        const long maxSize = m_check.getMaxSizeKB();
        m_label += minSize <= 0 ? format(L", Size < %d KB", maxSize) : format(L", Size %d to %d KB", minSize, maxSize);
    }
}

SummaryCheckItemHandler::SummaryCheckItemHandler(HandlerFactory& factory, SummaryCheckItem& check)
    : CheckItemHandler(factory, check, DESCRIPTION)
    , m_check(check)
{
    updateLabel();
}

void SummaryCheckItemHandler::updateLabel()
{
    m_label = L"Check ";
    // Any other locator type adds nothing, so the condition follows "Check " directly.
    if (m_check.getLocatorType() == SummaryCheckItem::LOCATE_RELATIVE)
        m_label += m_check.getSummarySelector();
    else if (m_check.getLocatorType() == SummaryCheckItem::LOCATE_BY_ID)
        m_label += format(L"%d", static_cast<long>(m_check.getSummaryId()));
    m_label += m_check.getConditionDescription();
}

} // namespace ostrel
