/*
 * Turns the markup selected in the browser into a content check and adds it to the recording step.
 * run() reads the selection by script, builds the assertion and its check apart from the script
 * tree, and lets narrow() try ever shorter patterns through a callback that sets each one on that
 * same check and runs its search. Only afterwards is the assertion handed to the step, followed by
 * the undo record, the modified flag and the view update, which work on the item as added.
 */
#include "app/shell/SelectionAssertionCommand.h"

#include "app/browserhost/RecordingHost.h"
#include "app/items/checks/Assertion.h"
#include "app/items/checks/ContentCheckItem.h"
#include "app/shell/DocumentHints.h"
#include "app/shell/SelectionSetterCommand.h"
#include "app/tree/DeleteUndo.h"
#include "base/GenericException.h"
#include "base/Logging.h"
#include "base/Text.h"
#include "core/browser/Browser.h"
#include "core/browser/PageCapability.h"
#include "core/engine/PlayDocument.h"
#include "core/engine/Step.h"
#include "core/model/MessagePresenter.h"
#include "core/model/MiscUtils.h"

#include <nlohmann/json.hpp>

#include <optional>

namespace ostrel {

log4cpp::Category& SelectionAssertionCommand::log = logCategory("CMainFrame");

namespace {

constexpr std::wstring_view NO_OPENING_TAG = L"Exhausted opening tags in captured assertion expression %s";
constexpr std::wstring_view NO_CLOSING_TAG = L"Exhausted closing tags in captured assertion expression %s";
constexpr std::wstring_view LAST_TAG = L"Reached last tag in captured assertion expression %s";

// The markup of the frame's selection as the browser serialises it.
constexpr std::wstring_view SELECTION_HTML = LR"((() => {
  const s = window.getSelection();
  if (!s || s.rangeCount === 0) return '';
  const box = document.createElement('div');
  for (let i = 0; i < s.rangeCount; ++i) box.appendChild(s.getRangeAt(i).cloneContents());
  return box.innerHTML;
})())";

// Page text also ends lines in form feeds and vertical tabs and pads with no-break spaces.
constexpr std::wstring_view PAGE_SPACE = L" \t\r\n\f\v\u00a0";

std::wstring selectedHtml(Browser& browser, const FrameId& frame)
{
    // Parsing runs with exceptions off, so an answer that is no valid JSON becomes a discarded
    // value. That is no string either and ends as empty text, which run() reports as a missing
    // selection.
    const nlohmann::json value = nlohmann::json::parse(
        browser.require<PageCapability>(BrowserCapability::Scripts).evaluate(frame, std::wstring(SELECTION_HTML)),
        nullptr, false);
    return value.is_string() ? trimmed(fromUtf8(value.get<std::string>()), PAGE_SPACE) : std::wstring();
}

} // namespace

// Both references are kept, so the document and the recording host must outlive the command.
SelectionAssertionCommand::SelectionAssertionCommand(PlayDocument& document, RecordingHost& recording)
    : m_document(document)
    , m_recording(recording)
{
}

// With "<b>Hi</b>" and a finder that keeps answering false, the patterns tried are "<b>Hi</b>",
// "Hi</b>", "<b>Hi" and "Hi"; the last holds no ">" and ends the loop. Every round drops at least
// everything up to the first ">", so the text shrinks and the loop must end.
SelectionAssertionCommand::Narrowed SelectionAssertionCommand::narrow(const std::wstring& html, const Finder& found)
{
    std::wstring text = html;
    Narrowed result { html, false };
    for (;;) {
        if (found(result.pattern)) {
            result.found = true;
            return result;
        }
        const std::size_t open = text.find(L'>');
        if (open == std::wstring::npos) {
            logDebug(log, NO_OPENING_TAG, text);
            return result;
        }
        result.pattern = text.substr(open + 1);
        if (found(result.pattern)) {
            result.found = true;
            return result;
        }
        std::size_t close = text.rfind(L'<');
        if (close == std::wstring::npos) {
            logDebug(log, NO_CLOSING_TAG, text);
            return result;
        }
        // The last "<" before the first ">" means a single tag is left, as in "<br>text" (0 and
        // 3), and the text behind it has just been tried. Going on would also make the length
        // close - open - 1 below wrap around.
        if (close < open) {
            logDebug(log, LAST_TAG, text);
            return result;
        }
        const std::size_t end = text.find(L'>', close);
        if (end != std::wstring::npos && end > 0) {
            if (trimmed(text.substr(end + 1), PAGE_SPACE).empty()) {
                // Only a closing tag ends the text: the text with its opening tag but without it.
                result.pattern = text.substr(0, close);
                if (found(result.pattern)) {
                    result.found = true;
                    return result;
                }
            } else {
                // Text follows the last tag, so that tag does not end the selection and must stay:
                // "<i>a</i> b" loses only its opening tag and goes on as "a</i> b".
                close = text.size();
            }
        }
        text = text.substr(open + 1, close - open - 1);
        result.pattern = text;
    }
}

// Without a step or frame, or when reading the selection fails, it only logs and returns null; an
// empty selection also shows a message. Up to that point the script is untouched.
Assertion* SelectionAssertionCommand::run(Inverse inverse)
{
    Step* step = m_recording.getRecordingStep();
    if (!step) {
        logInfo(log, NO_STEP);
        return nullptr;
    }
    Browser* browser = m_document.getActiveBrowser();
    const std::optional<FrameId> frame
        = browser ? SelectionSetterCommand::findActiveFrame(*browser) : std::optional<FrameId>();
    if (!frame) {
        logInfo(log, NO_FRAME);
        return nullptr;
    }
    std::wstring html;
    try {
        html = selectedHtml(*browser, *frame);
    } catch (const GenericException& error) {
        logWarn(log, FIND_FAILED, 0L, error.getMessage());
        return nullptr;
    }
    if (html.empty()) {
        static_cast<void>(
            MiscUtils::showMessage(std::wstring(NO_SELECTION), MessageStyle::OK | MessageStyle::ICON_WARNING));
        return nullptr;
    }
    logInfo(log, CREATING, html);

    auto assertion = std::make_unique<Assertion>(&m_document);
    auto check = std::make_unique<ContentCheckItem>(&m_document);
    // The inverse changes this type alone; the narrowing below runs the same way for both kinds.
    check->setType(inverse == Inverse::Yes ? ContentCheckItem::TYPE_NOT_CONTAINS : ContentCheckItem::TYPE_CONTAINS);
    check->setPattern(html);
    check->setCheckRuntimeBodyContent(true);
    check->setUseRegex(false);
    // The callback works through plain references, while the two unique_ptrs keep ownership until
    // the narrowing is over and the objects are moved into the tree.
    ContentCheckItem& checkRef = *check;
    Assertion& assertionRef = *assertion;
    Narrowed narrowed;
    try {
        narrowed = narrow(html, [&](const std::wstring& pattern) {
            checkRef.setPattern(pattern);
            return checkRef.findInBrowsers(&assertionRef);
        });
    } catch (const GenericException& error) {
        // The page went away under the search: the check keeps the last pattern tried.
        logWarn(log, FIND_FAILED, 0L, error.getMessage());
        // narrow() threw before its result was assigned, so `found` is still false and the warning
        // below is shown for this case as well.
        narrowed.pattern = checkRef.getPattern();
    }
    checkRef.setPattern(narrowed.pattern);
    if (!narrowed.found)
        static_cast<void>(
            MiscUtils::showMessage(std::wstring(NOT_NARROWED), MessageStyle::OK | MessageStyle::ICON_WARNING));

    assertion->addItem(std::move(check));
    auto* added = static_cast<Assertion*>(step->addItem(std::move(assertion)));
    m_document.addUndo(std::make_shared<DeleteUndo>(added->getId(), Undo::Chained::No));
    m_recording.setModifiedFlag(true);
    m_document.updateViews(hints::ITEM_ADDED, added);
    return added;
}

} // namespace ostrel
