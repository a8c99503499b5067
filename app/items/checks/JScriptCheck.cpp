/*
 * Evaluates the tester's script in the page and turns the answer into a passed or failed
 * CheckResult. check picks the frame or frames from the browser's frame list, run evaluates the
 * script in one frame and reduces the JSON answer to a text, and check compares that text with the
 * two marker texts. One property table serves both the constructors, which declare it, and
 * serializePayload, which archives through it.
 */
#include "app/items/checks/JScriptCheck.h"
#include "base/Text.h"
#include "app/tree/ItemMenus.h"
#include "core/model/ItemNodes.h"
#include "core/model/PropertyFields.h"

#include "base/GenericException.h"
#include "base/Logging.h"
#include "core/browser/Browser.h"
#include "core/browser/PageCapability.h"
#include "core/browser/FrameFinder.h"
#include "core/engine/Playable.h"
#include "core/model/WrittenFormat.h"

#include <nlohmann/json.hpp>

#include <optional>

namespace ostrel {

OSTREL_IMPLEMENT_SERIAL(JScriptCheck, "JScriptCheck", 1 | VERSIONABLE_SCHEMA, &ScriptItem::s_runtimeClass)

namespace {
// "Check JScript [ <first line> ] returns true".
std::wstring jscriptCheckLabel(const JScriptCheck& check)
{
    return format(L"Check JScript [ %s ] returns true", JScriptCheck::labelOf(check.getScript()));
}
} // namespace

// Its node; a check plays only inside its assertion. The sheet's script editor grows with it.
OSTREL_DESCRIBE_NODE(JScriptCheck,
    { .labelOf = nodeLabel<&jscriptCheckLabel>,
        .menuId = itemmenus::JSCRIPT_CHECK,
        .pageId = 420,
        .sheet = NodeSheet::Resizable,
        .image = 72 })

log4cpp::Category& JScriptCheck::log = logCategory("JScriptCheck");

namespace {
// The markers share one text space with the script's other answers, so a script that returns the
// number -1 or the string "-1" is judged like one that returns true.
constexpr std::wstring_view TRUE_OUTPUT = L"-1";
constexpr std::wstring_view FALSE_OUTPUT = L"0";

// What the page answered, as the text the check judges: "-1" for true, "0" for false, a string's
// own text, other values as JSON; none when the script threw or the frame went away.
std::optional<std::wstring> run(PageCapability& scripts, const FrameId& frame, const std::wstring& script)
{
    // Covers the evaluation and the parsing alike: an answer that is not valid JSON also ends as
    // no result instead of leaving check with an exception.
    try {
        // The function wrapper is what lets the script use return. The line break before the
        // closing brace keeps a script that ends in a // comment from commenting out the rest of
        // the call.
        const nlohmann::json value
            = nlohmann::json::parse(scripts.evaluate(frame, L"(function() {" + script + L"\n})()"));
        if (value.is_boolean())
            return std::wstring(value.get<bool>() ? TRUE_OUTPUT : FALSE_OUTPUT);
        // Taken apart from dump, which would put the text in quotes and escape it.
        if (value.is_string())
            return fromUtf8(value.get<std::string>());
        // A number 1 becomes "1" and null becomes "null"; neither is a marker, so check reports
        // them as invalid results.
        return fromUtf8(value.dump());
    } catch (const std::exception& error) {
        logInfo(JScriptCheck::log, L"Script for check result returned NULL: %s", fromUtf8(error.what()));
        return std::nullopt;
    }
}
} // namespace

JScriptCheck::JScriptCheck() { propertyTable().declare(); }

JScriptCheck::JScriptCheck(ScriptDocument* document)
    : CheckItem(document)
{
    propertyTable().declare();
}

JScriptCheck::~JScriptCheck() = default;

const PropertyTable<JScriptCheck>& JScriptCheck::propertyTable()
{
    using P = ItemProperty<JScriptCheck>;
    // The order of the entries is the stored order, so moving one changes the layout that
    // serializePayload goes through.
    static const P properties[] = {
        P(L"script", &JScriptCheck::m_script, L""),
        P(L"frameType", &JScriptCheck::m_frameType, FRAME_TOP),
        P(L"frameName", &JScriptCheck::m_frameName, L""),
    };
    static const PropertyTable<JScriptCheck> table(L"JScriptCheck", properties);
    return table;
}

OSTREL_DESCRIBE_FIELDS(JScriptCheck)

std::wstring JScriptCheck::labelOf(const std::wstring& script)
{
    // Without a "\r\n" find gives npos and the whole script is the line; a lone "\n" does not end
    // it.
    std::wstring line = script.substr(0, script.find(L"\r\n"));
    // A line of 20 characters stays whole, while one of 21 becomes 17 characters plus "...", again
    // 20.
    if (line.size() > 20)
        line = line.substr(0, 17) + L"...";
    return line;
}

std::unique_ptr<CheckResult> JScriptCheck::check(Playable* context)
{
    Browser* browser = context ? context->getTargetBrowser() : nullptr;
    // A missing browser is an exception for the caller to handle, whereas a browser that cannot
    // run scripts is an ordinary failed result.
    if (!browser)
        throw GenericException(L"No target browser could be found");
    PageCapability* page = browser->as<PageCapability>();
    if (!page)
        return result(false, std::wstring(NO_SCRIPTS));
    const FrameTree frames = page->getFrames();
    const auto top = std::find_if(frames.begin(), frames.end(), [](const FrameInfo& f) { return f.parent.isNull(); });
    // With no parentless frame in the list the id stays a default FrameId, and run is still called
    // with it.
    const FrameId topId = top == frames.end() ? FrameId {} : top->id;
    std::optional<std::wstring> output;
    std::wstring stoppedIn;
    switch (m_frameType) {
    case FRAME_TOP:
        output = run(*page, topId, m_script);
        break;
    case FRAME_SPECIFIC: {
        FrameFinder finder(m_frameName);
        finder.m_recurse = true;
        const std::optional<FrameId> frame = finder.search(frames, topId);
        if (!frame) {
            logDebug(log, L"Unable to find frame %s for JScript Check", m_frameName);
            return result(false, format(NO_FRAME, m_frameName));
        }
        output = run(*page, *frame, m_script);
        break;
    }
    case FRAME_ALL:
        // Depth first, as the browser lists its frames; the first answer other than true stops it.
        for (const FrameInfo& frame : frames) {
            output = run(*page, frame.id, m_script);
            // An empty output differs from the marker too, so a frame whose script threw also ends
            // the loop.
            if (output != std::wstring(TRUE_OUTPUT)) {
                stoppedIn = frame.parent.isNull() ? std::wstring(TOP_FRAME) : frame.name;
                break;
            }
        }
        break;
    default:
        logError(log, L"Unknown frame type %d specified for JScriptCheck", m_frameType);
        return result(false, L"Internal Error");
    }
    // Reached with no output when the script threw, and also for FRAME_ALL when the browser listed
    // no frames at all.
    if (!output)
        return result(false, std::wstring(NO_RESULT));
    if (*output == TRUE_OUTPUT)
        return result(true, {});
    const std::wstring label = labelOf(m_script);
    std::wstring condition
        = *output == FALSE_OUTPUT ? format(RETURNED_FALSE, label) : format(INVALID_RESULT, label, *output);
    // stoppedIn is filled only by the loop over all frames, so the other modes leave the frame out
    // of the message.
    if (m_frameType == FRAME_ALL)
        condition += L" in frame '" + stoppedIn + L"'";
    return result(false, condition);
}

void JScriptCheck::serializePayload(CXArchive& archive, unsigned version)
{
    ScriptItem::serializePayload(archive, version);
    propertyTable().archive(*this, archive, archivedFormat(archive, version, s_runtimeClass));
}

} // namespace ostrel
