/*
 * Makes a variable setter whose expression picks out the text selected in the browser. run()
 * chooses the frame, and build() reads the selection with its sentence and tests the setter's
 * expression against the page, adding neighbouring characters when the first match is some other
 * text. The setter enters the step before its properties are shown and is taken out again if they
 * are not accepted. The variable and the undo record follow only on acceptance, so a cancelled
 * command leaves neither. findActiveFrame() also serves SelectionAssertionCommand.
 */
#include "app/shell/SelectionSetterCommand.h"
#include "core/browser/PageCapability.h"

#include "app/browserhost/RecordingHost.h"
#include "app/items/variables/VariableHost.h"
#include "app/items/variables/VariableSetter.h"
#include "app/shell/DocumentHints.h"
#include "app/tree/DeleteUndo.h"
#include "app/tree/HandlerFactory.h"
#include "app/tree/HandlerFactoryOwner.h"
#include "app/tree/ItemHandler.h"
#include "base/GenericException.h"
#include "base/Logging.h"
#include "base/Text.h"
#include "core/browser/Browser.h"
#include "core/engine/PlayDocument.h"
#include "core/engine/Step.h"
#include "core/model/MessagePresenter.h"
#include "core/model/MiscUtils.h"
#include "core/model/Variable.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <vector>

namespace ostrel {

log4cpp::Category& SelectionSetterCommand::log = logCategory("CMainFrame");

namespace {

constexpr std::wstring_view RETRYING = L"Unable to create variable setter for selected text: %s";
constexpr std::wstring_view EXPANDING
    = L"Text %s not found using simple expression:  expanding expression to include context";
constexpr std::wstring_view LEFT_CONTEXT = L"Expanded range to include character to left of text %s";

// Whether the frame's document has the focus, and its selected text.
constexpr std::wstring_view FOCUS_PROBE
    = L"(() => { const s = window.getSelection(); return { focus: document.hasFocus(), text: s ? s.toString() : '' }; "
      L"})()";
// The selected text and the sentence it stands in: the text of the nearest enclosing block, cut at
// the sentence ends (a full stop, question or exclamation mark followed by white space) around
// the selection.
constexpr std::wstring_view SELECTION_PROBE = LR"((() => {
  const s = window.getSelection();
  if (!s || s.rangeCount === 0) return { text: '', sentence: '' };
  const r = s.getRangeAt(0);
  const text = r.toString();
  let block = r.startContainer.nodeType === 1 ? r.startContainer : r.startContainer.parentElement;
  while (block && block.parentElement && getComputedStyle(block).display.startsWith('inline'))
    block = block.parentElement;
  if (!block) return { text, sentence: text };
  const before = document.createRange();
  before.setStart(block, 0);
  before.setEnd(r.startContainer, r.startOffset);
  const all = block.textContent;
  const start = before.toString().length;
  const end = start + text.length;
  let from = 0;
  for (const m of all.slice(0, start).matchAll(/[.!?]\s+/g)) from = m.index + m[0].length;
  const stop = all.slice(end).search(/[.!?](\s|$)/);
  const to = stop < 0 ? all.length : end + stop + 1;
  return { text, sentence: all.slice(from, to).trim() };
})())";

std::wstring trimmedText(const std::wstring& text)
{
    // Blank text has to return early, since both searches would give npos. For " ab " the
    // positions are 1 and 2, which makes a length of 2.
    const auto first = text.find_first_not_of(L" \t\r\n\f\v\u00a0");
    if (first == std::wstring::npos)
        return {};
    return text.substr(first, text.find_last_not_of(L" \t\r\n\f\v\u00a0") - first + 1);
}

nlohmann::json evaluateJson(Browser& browser, const FrameId& frame, std::wstring_view expression)
{
    const nlohmann::json value = nlohmann::json::parse(
        browser.require<PageCapability>(BrowserCapability::Scripts).evaluate(frame, std::wstring(expression)), nullptr,
        false);
    // Callers rely on getting an object: value() on any other JSON type throws an nlohmann
    // exception, which the GenericException handlers here are not written for. Invalid JSON
    // therefore becomes an empty object.
    return value.is_object() ? value : nlohmann::json::object();
}

std::wstring textOf(const nlohmann::json& value, const char* key)
{
    const auto found = value.find(key);
    return found != value.end() && found->is_string() ? fromUtf8(found->get<std::string>()) : std::wstring();
}

} // namespace

SelectionSetterCommand::SelectionSetterCommand(
    PlayDocument& document, RecordingHost& recording, VariableHost& variables)
    : m_document(document)
    , m_recording(recording)
    , m_variables(variables)
{
}

// Order of preference: the innermost focused frame if it has selected text, then the first frame
// with selected text, then the focused frame without any, then the top frame. Blank selections
// count as none.
std::optional<FrameId> SelectionSetterCommand::findActiveFrame(Browser& browser)
{
    const FrameTree frames = browser.require<PageCapability>(BrowserCapability::Elements).getFrames();
    std::optional<FrameId> focused;
    std::optional<FrameId> selected;
    for (const FrameInfo& frame : frames) {
        nlohmann::json probe;
        try {
            probe = evaluateJson(browser, frame.id, FOCUS_PROBE);
        } catch (const GenericException& error) {
            // A frame that went away or cannot run script holds no selection to take.
            logDebug(log, L"Frame skipped while looking for the selection: %s", error.getMessage());
            continue;
        }
        // Frames come depth first, so the last focused one is the innermost: its ancestors have
        // the focus only because it does.
        if (probe.value("focus", false))
            focused = frame.id;
        if (!selected && !trimmedText(textOf(probe, "text")).empty())
            selected = frame.id;
    }
    // The loop kept only the id of the focused frame, so its text is read once more here.
    if (focused && !trimmedText(textOf(evaluateJson(browser, *focused, FOCUS_PROBE), "text")).empty())
        return focused;
    if (selected)
        return selected;
    if (focused)
        return focused;
    return browser.require<PageCapability>(BrowserCapability::Elements).getTopFrame();
}

// Makes one character of page text match itself in an expression: "$" becomes "\$", while "a"
// stays as it is.
std::wstring SelectionSetterCommand::contextCharacter(wchar_t character)
{
    // Every character an expression reads as syntax outside a class is taken literally.
    static constexpr std::wstring_view SPECIAL = L"?.*\\^$+()[]{}|";
    std::wstring text;
    if (SPECIAL.find(character) != std::wstring_view::npos)
        text += L'\\';
    text += character;
    return text;
}

// Throws when no expression yields the selection, which lets run() try again with another source.
// `selection` is filled before any match is tested, and each call reads the page afresh, so after
// a retry it holds what the last call read.
std::unique_ptr<VariableSetter> SelectionSetterCommand::build(
    Browser& browser, const FrameId& frame, std::int32_t sourceType, std::wstring& selection)
{
    const nlohmann::json probe = evaluateJson(browser, frame, SELECTION_PROBE);
    selection = trimmedText(textOf(probe, "text"));
    auto setter = std::make_unique<VariableSetter>(&m_document, selection);
    setter->setSourceType(sourceType);
    std::vector<std::wstring> matches;
    setter->findRegexMatches(browser, matches);
    if (matches.empty())
        throw GenericException(std::wstring(NO_EXPRESSION));
    // The first match decides: if it is the selection, the simple expression is enough and no
    // context is added.
    if (matches.front() == selection)
        return setter;

    logInfo(log, EXPANDING, selection);
    const std::wstring sentence = textOf(probe, "sentence");
    const std::size_t at = sentence.find(selection);
    std::wstring left;
    std::wstring right;
    // For the selection "42" in "Total: 42 items." `at` is 7, so the blank at 6 becomes the left
    // context and, as 7 + 2 + 1 is less than 16, the blank at 9 the right one. A selection at the
    // very start has no left neighbour, and one not found in the sentence gets no context at all.
    if (at != std::wstring::npos && at > 0) {
        logDebug(log, LEFT_CONTEXT, std::wstring(1, sentence[at - 1]));
        left = contextCharacter(sentence[at - 1]);
    }
    // The sentence's last character (its full stop, mostly) is never taken.
    if (at != std::wstring::npos && at + selection.size() + 1 < sentence.size())
        right = contextCharacter(sentence[at + selection.size()]);
    // The parentheses set the wanted text apart from the context characters around it.
    setter->setRegex(left + L"(" + setter->getRegex() + L")" + right);
    // The vector still holds the matches of the simple expression, which must not be mixed up with
    // those of the wider one.
    matches.clear();
    setter->findRegexMatches(browser, matches);
    const auto found = std::find(matches.begin(), matches.end(), selection);
    if (found == matches.end())
        throw GenericException(std::wstring(NO_EXPRESSION));
    // The selection is matched, but other text comes first. The setter is still returned, and the
    // tester is only warned.
    if (found != matches.begin())
        static_cast<void>(
            MiscUtils::showMessage(std::wstring(MATCHES_OTHER_TEXT), MessageStyle::OK | MessageStyle::ICON_WARNING));
    return setter;
}

// Returns true only once the setter is accepted and its undo record added. A missing step gives
// false silently, a missing frame throws, and failure with both sources shows a message and gives
// false.
bool SelectionSetterCommand::run()
{
    Step* step = m_recording.getRecordingStep();
    if (!step)
        return false;
    Browser* browser = m_document.getActiveBrowser();
    const std::optional<FrameId> frame = browser ? findActiveFrame(*browser) : std::nullopt;
    if (!frame)
        throw GenericException(std::wstring(NO_ACTIVE_FRAME));
    std::unique_ptr<VariableSetter> setter;
    std::wstring selection;
    try {
        setter = build(*browser, *frame, VariableSetter::SOURCE_ORIGINAL, selection);
    } catch (const GenericException& error) {
        logInfo(log, RETRYING, error.getMessage());
        try {
            // Second attempt, against the runtime body instead of the original source; only if
            // this fails too does the tester see an error.
            setter = build(*browser, *frame, VariableSetter::SOURCE_RUNTIME_BODY, selection);
        } catch (const GenericException& again) {
            static_cast<void>(MiscUtils::showMessage(
                format(CREATE_FAILED, again.getMessage()), MessageStyle::OK | MessageStyle::ICON_WARNING));
            return false;
        }
    }
    setter->setType(VariableSetter::TYPE_REGEX);
    setter->setVariableName(std::wstring(NEW_VARIABLE_NAME));
    ScriptItem* added = step->addItem(std::move(setter));
    // The id is noted before the properties are shown, so that the setter can be looked up afresh
    // afterwards instead of trusting `added` to be still in the script.
    const long id = added->getId();
    m_document.updateViews(hints::ITEM_ADDED, added);

    HandlerFactory* factory = findHandlerFactory(m_document);
    const std::unique_ptr<ItemHandler> handler = factory ? factory->createHandler(*added) : nullptr;
    // Without a factory or a handler nothing counts as accepted, and the setter is removed again
    // below. The properties are shown with their own undo turned off, which leaves the one record
    // added at the end to cover the whole command.
    const bool accepted = handler && handler->showProperties(nullptr, ItemHandler::WithUndo::No);
    auto* placed = dynamic_cast<VariableSetter*>(m_document.getScript()->find(id));
    if (!accepted || !placed) {
        static_cast<void>(takeItemFromScript(m_document, id, factory));
        m_document.updateViews(hints::GENERAL_REFRESH, nullptr);
        return false;
    }
    // The name is read from the setter after its properties were shown, so a name changed there is
    // the one defined, with the selected text passed along. A null result just skips the auto
    // link.
    if (const std::shared_ptr<Variable> variable = m_variables.defineVariable(placed->getVariableName(), selection))
        variable->setAutoLink(true);
    m_document.updateViews(hints::VARIABLES_CHANGED, nullptr);
    m_document.addUndo(std::make_shared<DeleteUndo>(id, Undo::Chained::No));
    return true;
}

} // namespace ostrel
