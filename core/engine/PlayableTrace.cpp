// The warning path and the execution records of Playable.

#include "core/model/PreferenceSource.h"
#include "core/engine/PlayedBrowse.h"
#include "core/engine/Playable.h"
#include "core/engine/ResponseError.h"
#include "core/engine/ResponsesItem.h"
#include "base/GenericException.h"
#include "base/Logging.h"
#include "base/MessageText.h"
#include "core/model/RegexUtils.h"
#include "core/model/ScriptDocument.h"

namespace ostrel {

namespace {
constexpr long HINT_ALL = 0;
} // namespace

// Asking for the container can change the item: ResponsesItem::of inserts one when none exists.
// TYPE_WARNINGS applies only to a container made here; an existing one keeps its own type.
ResponsesItem* Playable::getResponses() { return &ResponsesItem::of(*this, ResponsesItem::TYPE_WARNINGS); }

std::wstring Playable::loadString(unsigned resourceId)
{
    return StringTable::find(resourceId).value_or(std::wstring());
}

// The text is logged before the filter is asked, so an ignored warning still appears in the log.
// The filter sees the shortened message, so a pattern that matches only text beyond MESSAGE_LIMIT
// does not apply.
void Playable::addWarning(const std::wstring& text, Filtering filtering)
{
    // Kept under the item for the whole session: a message quoting a huge value keeps its beginning.
    const std::wstring message = text.size() > MESSAGE_LIMIT ? boundedMessage(text) : text;
    logWarn(log, L"%s%s", format(L"[id=%d] ", getId()), message);
    if (filtering == Filtering::Apply && isIgnorableError(message)) {
        logInfo(log, L"Ignoring error %s due to error filter %s", message, getErrorFilter());
        return;
    }
    auto error = std::make_unique<ResponseError>(
        getDocument(), std::wstring(PLAYBACK_WARNING), ResponseError::RESPONSE_WARNING, message);
    ResponsesItem* responses = getResponses();
    // notifyModified adds these statistics to the container's summary, so the warning is counted
    // before the error is added: a recomputation on adding then already includes it.
    responses->getNonRecordedStats().warning(getId());
    responses->addItem(std::move(error));
    if (ScriptDocument* document = getDocument())
        document->updateViews(HINT_ALL, nullptr);
}

// Walks from this item outwards and stops at the first match. An item with m_ignoreErrors off is
// passed over, not taken as a refusal: a warning in such an item is still ignored when an
// enclosing step has the flag on and a matching filter. The walk ends at the first parent that is
// not a Playable.
bool Playable::isIgnorableError(std::wstring_view text)
{
    for (Playable* item = this; item; item = dynamic_cast<Playable*>(item->getParent())) {
        if (!item->m_ignoreErrors)
            continue;
        try {
            // An empty filter matches every text.
            if (MiscUtils::checkRegexMatch(text, item->getErrorFilter(), MiscUtils::RegexCase::Sensitive))
                return true;
        } catch (const GenericException& e) {
            logWarn(log, L"Error while evaluating error filter: %s", e.getMessage());
            // Filtering::Skip is essential: with Apply, addWarning would evaluate the same broken
            // filter again and recurse without end. The warning is filed on this item even when
            // the filter belongs to a parent, and the filters further out are not tried.
            addWarning(format(L"Error while evaluating error filter: %s", e.getMessage()), Filtering::Skip);
            return false;
        }
    }
    return false;
}

bool Playable::isTracingEnabled() const
{
    ScriptDocument* document = getDocument();
    PreferenceSource* preferences = document ? document->getPreferences() : nullptr;
    return preferences && preferences->getInt(ADVANCED_TRACING, 0) != 0;
}

ExecutionContext* Playable::createExecutionRecord()
{
    if (!isTracingEnabled())
        return nullptr;
    auto record = std::make_unique<ExecutionContext>();
    record->setStatus(ExecutionContext::IN_PROGRESS);
    // Compared by registration name, as stored scripts name their steps.
    for (ScriptItem* parent = getParent(); parent; parent = parent->getParent()) {
        Playable* playable = parent->asPlayable();
        if (!playable || playable->getRuntimeClass().name != "Step")
            continue;
        // Only the nearest enclosing step counts. If it has no record, the parent id is left unset
        // instead of being taken from a step further out.
        if (ExecutionContext* stepRecord = playable->getCurrentContext())
            record->setParentId(stepRecord->getId());
        break;
    }
    m_executions.push_back(std::move(record));
    return m_executions.back().get();
}

// The newest record is returned whatever its status, so it may already be finished. Once tracing
// is switched off the result is null, even though earlier records are still held.
ExecutionContext* Playable::getCurrentContext()
{
    if (m_executions.empty() || !isTracingEnabled())
        return nullptr;
    return m_executions.back().get();
}

void Playable::finalizeExecutionStatus()
{
    ExecutionContext* record = newestExecution();
    // Only a record in progress is settled, so a second call cannot change an outcome. Without a
    // last browse the item counts as UP.
    if (!record || record->getStatus() != ExecutionContext::IN_PROGRESS)
        return;
    const bool failed = m_lastBrowseContext && m_lastBrowseContext->getErrorFlag();
    record->setStatus(failed ? ExecutionContext::DOWN : ExecutionContext::UP);
}

ExecutionContext* Playable::createCascadeRecord(long itemId)
{
    ExecutionContext* newest = newestExecution();
    // Only items that have played get cascades; without a record there is nothing to hold one.
    if (!isTracingEnabled() || !newest)
        return nullptr;
    auto record = std::make_unique<ExecutionContext>();
    record->getVariables() = newest->getVariables();
    record->setItemId(static_cast<std::int32_t>(itemId));
    // The newest record takes ownership of the cascade, so the returned pointer must not outlive
    // that record.
    return newest->setCascade(static_cast<std::int32_t>(itemId), std::move(record));
}

void Playable::clearExecutions() { m_executions.clear(); }

} // namespace ostrel
