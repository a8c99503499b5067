/*
 * Matches a message box shown by a page against the items the script expects, and supplies the
 * response and wait time. find() only looks; settle() then uses up the expectation or records a
 * cascade result, so it needs the answer find() gave. keep() and warnUnexpected() stand apart from
 * m_expected: one stores the box in the browse context, the other reports it on the playing item.
 */
#include "core/browser/MessageBoxAnswers.h"

#include "core/browser/BrowseContext.h"
#include "core/browser/MessageBoxItem.h"
#include "core/engine/ExecutionContext.h"
#include "core/engine/PlayDocument.h"
#include "core/engine/ScriptEngine.h"
#include "core/model/ScriptDocument.h"

#include <cwchar>

namespace ostrel {

namespace {

ScriptEngine* engineOf(PlayDocument* document) { return document ? document->getScriptEngine() : nullptr; }

Playable* playingItem(PlayDocument* document)
{
    ScriptEngine* engine = engineOf(document);
    return engine ? engine->getCurrentPlayingItem() : nullptr;
}

// The whole text as a decimal number of 0 or more, else nothing.
std::optional<long> wholeSeconds(const std::wstring& text)
{
    // The end pointer must have moved and reached the terminator: "5" gives 5, while "", "5s" and
    // "2.5" give nothing.
    const wchar_t* begin = text.c_str();
    wchar_t* end = nullptr;
    const long seconds = std::wcstol(begin, &end, 10);
    if (end == begin || *end != L'\0' || seconds < 0)
        return std::nullopt;
    return seconds;
}

} // namespace

bool MessageBoxAnswers::isPlaying(PlayDocument* document)
{
    ScriptEngine* engine = engineOf(document);
    return engine && engine->isPlaying();
}

std::optional<MessageBoxAnswers::Answer> MessageBoxAnswers::find(PlayDocument* document, const PageMessageBox& box)
{
    if (!document || !isPlaying(document))
        return std::nullopt;
    ScriptItem* script = document->getScript();
    for (const long id : m_expected) {
        // An id the script no longer holds, or one of another item type, casts to null and is
        // skipped.
        auto* item = dynamic_cast<MessageBoxItem*>(script ? script->find(id) : nullptr);
        if (!item || !item->checkMatch(box.text))
            continue;
        Playable* playing = playingItem(document);
        const std::wstring wait
            = document->expandVariables(item->getWaitTimeSeconds(), playing ? playing->getCurrentContext() : nullptr);
        // The wait is text that may contain variables, so it is checked only after expansion. A
        // bad value costs a warning and falls back to the default; the box is still answered.
        std::optional<long> seconds = wholeSeconds(wait);
        if (!seconds) {
            if (playing)
                playing->warning(BAD_WAIT_TEXT, wait);
            seconds = DEFAULT_WAIT_SECONDS;
        }
        return Answer { id, item->getResponse(), *seconds,
            item->getCascade() == MessageBoxItem::CASCADE_BEHAVIOR_CASCADE };
    }
    return std::nullopt;
}

void MessageBoxAnswers::settle(PlayDocument* document, const Answer& answer)
{
    // A plain expectation serves one box and is then removed. A cascading one stays for later
    // boxes, and each adds a record to the item executing at that moment.
    if (!answer.cascades) {
        m_expected.erase(answer.itemId);
        return;
    }
    ScriptEngine* engine = engineOf(document);
    if (Playable* executing = engine ? engine->getCurrentExecutionContext() : nullptr)
        if (ExecutionContext* record = executing->createCascadeRecord(answer.itemId))
            record->setStatus(ExecutionContext::UP);
}

void MessageBoxAnswers::keep(
    PlayDocument* document, BrowseContext* context, const PageMessageBox& box, std::uint32_t result)
{
    if (context)
        context->addMessage(std::make_unique<MessageBoxItem>(document, box.text, box.type, result));
}

void MessageBoxAnswers::warnUnexpected(PlayDocument* document, const PageMessageBox& box)
{
    if (Playable* playing = playingItem(document))
        playing->warning(UNEXPECTED_TEXT, box.text);
}

} // namespace ostrel
