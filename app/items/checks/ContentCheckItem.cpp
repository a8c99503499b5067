/*
 * Decides whether a pattern occurs in what a browser shows and turns the answer into a pass or a
 * failure with a text. Control runs from check to findInBrowsers, which expands the pattern and
 * picks the browser, then to searchBrowser, which searches either the message boxes or the page
 * source and, if asked, the live body. The searches report only found or not found; check alone
 * weighs that against the type. The settings come from the stored properties and do not change
 * during a search.
 */
#include "app/items/checks/ContentCheckItem.h"
#include "core/model/PropertyFields.h"

#include "app/items/checks/PageTextSearch.h"
#include "core/browser/Browser.h"
#include "core/browser/BrowserElements.h"
#include "core/browser/MessageBoxSource.h"
#include "core/engine/Playable.h"
#include "base/GenericException.h"
#include "base/Logging.h"
#include "core/model/RegexUtils.h"
#include "core/model/ScriptDocument.h"
#include "core/engine/PlayDocument.h"

#include <cwctype>

namespace ostrel {

OSTREL_IMPLEMENT_SERIAL(ContentCheckItem, "ContentCheckItem", 1 | VERSIONABLE_SCHEMA, &ScriptItem::s_runtimeClass)

log4cpp::Category& ContentCheckItem::log = logCategory("ContentCheckItem");

namespace {
// These name the condition that did not hold, not what was seen: a "contain" check for abc that
// finds nothing fails with "Page contains pattern abc".
constexpr std::wstring_view CONTAINS_FAILED = L"Page contains pattern ";
constexpr std::wstring_view NOT_CONTAINS_FAILED = L"Page does not contain pattern ";
constexpr std::wstring_view CHECK_ERROR = L"Error occured while checking content (id=%d): %s";

// Converts character by character, so the length stays the same and the mapping follows the
// current C locale.
std::wstring upper(std::wstring text)
{
    for (wchar_t& c : text)
        c = static_cast<wchar_t>(std::towupper(static_cast<wint_t>(c)));
    return text;
}
} // namespace

ContentCheckItem::ContentCheckItem() { propertyTable().declare(); }

ContentCheckItem::ContentCheckItem(ScriptDocument* document)
    : CheckItem(document)
{
    propertyTable().declare();
}

ContentCheckItem::~ContentCheckItem() = default;

const PropertyTable<ContentCheckItem>& ContentCheckItem::propertyTable()
{
    using P = ItemProperty<ContentCheckItem>;
    // The XML stays in toXml: it names the type in words, between two of these elements.
    static const P properties[] = {
        P(L"pattern", &ContentCheckItem::m_pattern, L""),
        P(L"type", &ContentCheckItem::m_type, TYPE_NOT_CONTAINS),
        P(L"searchMode", &ContentCheckItem::m_searchMode, SEARCH_ALL_FRAMES),
        P(L"bUseRegex", &ContentCheckItem::m_bUseRegex, false),
        P(L"checkMessageBoxes", &ContentCheckItem::m_checkMessageBoxes, false),
        P(L"checkRuntimeBodyContent", &ContentCheckItem::m_checkRuntimeBodyContent, false),
    };
    static const PropertyTable<ContentCheckItem> table(L"ContentCheckItem", properties);
    return table;
}

// A stored type or search mode the buttons cannot show is left as it is.
OSTREL_DESCRIBE_FIELDS(ContentCheckItem,
    FieldPage { .caption = L"Content Check",
        .templateId = 414,
        .intro = L"Content Checks look at the content of the browser window.",
        .order = FieldOrder::Listed,
        .focus = L"pattern" },
    {
        { L"pattern", { .label = L"The following expression:", .control = FieldControl::Text, .controlId = 1055 } },
        { L"type",
            { .control = FieldControl::Radio,
                .controlId = 1053,
                .choices = L"Contain|Not contain",
                .group = L"The response must",
                .choiceIds = { 1053, 1054 },
                .stacked = true } },
        { L"searchMode",
            { .control = FieldControl::Radio,
                .controlId = 1071,
                .choices = L"All frames|Only the top frame",
                .group = L"Search",
                .choiceIds = { 1071, 1072 },
                .stacked = true } },
        { L"bUseRegex", { .label = L"Use Regex Match", .control = FieldControl::Check, .controlId = 1109 } },
        { L"checkRuntimeBodyContent",
            { .label = L"Check against Normalized Body Content",
                .control = FieldControl::Check,
                .controlId = 1134,
                .tipString = 407 } },
        { L"checkMessageBoxes",
            { .label = L"Check against Message Boxes",
                .control = FieldControl::Check,
                .controlId = 1147,
                .tipString = 1138 } },
    })

std::unique_ptr<CheckResult> ContentCheckItem::check(Playable* context)
{
    try {
        const bool found = findInBrowsers(context);
        // With found false, a "contain" check fails and a "not contain" check passes; with found
        // true it is the other way round. The search also answers false when there is no document,
        // browser or page elements, so a "not contain" check passes then.
        const bool failed = (m_type == TYPE_CONTAINS && !found) || (m_type == TYPE_NOT_CONTAINS && found);
        if (!failed)
            return result(true, {});
        ScriptDocument* document = getDocument();
        // Expanded anew because the search keeps its own copy to itself. This one keeps its line
        // breaks even when the search removed them.
        const std::wstring expanded = document ? document->expandVariables(m_pattern) : m_pattern;
        return result(false, std::wstring(m_type == TYPE_CONTAINS ? CONTAINS_FAILED : NOT_CONTAINS_FAILED) + expanded);
    } catch (const GenericException& error) {
        // Only a GenericException becomes a failed result, whatever the type of the check; other
        // exceptions travel on to the caller.
        const std::wstring text = format(CHECK_ERROR, getId(), error.getMessage());
        logError(log, L"%s", text);
        return result(false, text);
    }
}

bool ContentCheckItem::findInBrowsers(Playable* context)
{
    ScriptDocument* document = getDocument();
    if (!document)
        return false;
    std::wstring pattern = document->expandVariables(m_pattern);
    // Done after the expansion, so that line breaks brought in by variable values go too: "a\r\nb"
    // is searched as "ab". The shortened pattern then serves every search of this check, not just
    // the one in the live body.
    if (m_checkRuntimeBodyContent)
        std::erase_if(pattern, [](wchar_t c) { return c == L'\r' || c == L'\n'; });
    Browser* browser = nullptr;
    // Without a context or a window name the active browser is searched. A window name may hold
    // variable references itself and is expanded before the lookup.
    if (!context || context->getTargetWindow().empty())
        browser = playDocumentOf(*document).getActiveBrowser();
    else
        browser = playDocumentOf(*document).findBrowser(document->expandVariables(context->getTargetWindow()));
    return browser && searchBrowser(*browser, pattern);
}

bool ContentCheckItem::searchBrowser(Browser& browser, const std::wstring& pattern)
{
    const std::shared_ptr<BrowserElements> elements = browser.getBrowserElements();
    if (!elements)
        return false;
    // Returns before the frame mode and the live body setting are looked at, so neither adds a
    // search in this mode.
    if (m_checkMessageBoxes)
        return searchMessageBoxes(browser, pattern);
    // The check reads a PDF, Word or PowerPoint document through its text; a variable setter that
    // searched the page before (the automatic ones after every item) turned that off for itself.
    elements->setEnableFiltering(true);
    // Filled by the regex searches alone; in the end it matters only whether it is empty.
    std::vector<std::wstring> matches;
    // Any other stored search mode skips the source, which leaves the live body as the one place
    // to find a match.
    if (m_searchMode == SEARCH_ALL_FRAMES || m_searchMode == SEARCH_TOP_FRAME) {
        const bool allFrames = m_searchMode == SEARCH_ALL_FRAMES;
        // A plain text hit returns at once, while a regex hit is kept in matches and the live body
        // is still searched if that is switched on.
        if (m_bUseRegex) {
            if (allFrames)
                pagesearch::matchRegexRecursive(*elements, pattern, matches);
            else
                pagesearch::matchRegex(*elements, pattern, matches);
        } else if (allFrames ? pagesearch::findRecursive(*elements, pattern)
                             : pagesearch::rawFind(*elements, pattern)) {
            logInfo(log, L"Found expression %s in original HTML source", pattern);
            return true;
        }
    }
    bool live = false;
    // The assignment inside the condition is intended: the live search runs only when asked for,
    // and its answer is kept for the return below.
    if (m_checkRuntimeBodyContent && (live = searchLiveBody(browser, pattern)))
        logInfo(log, L"Found expression %s in runtime body content", pattern);
    return live || !matches.empty();
}

bool ContentCheckItem::searchMessageBoxes(Browser& browser, const std::wstring& pattern)
{
    // The page itself is not searched in this mode, only what its message boxes said.
    const auto* source = dynamic_cast<const MessageBoxSource*>(&browser);
    // The texts come through a separate interface that a browser may lack; such a browser counts
    // as not found.
    if (!source) {
        logInfo(log, L"Message box texts are not available from this browser (check %d)", getId());
        return false;
    }
    // An invalid pattern throws out of here: the assertion reports it as a playback warning.
    for (const std::wstring& text : source->getMessageBoxTexts()) {
        // Both ways of matching respect case here, unlike in the live body. Each text is tested by
        // itself, so a match cannot span two boxes.
        if (m_bUseRegex ? MiscUtils::checkRegexMatch(text, pattern, MiscUtils::RegexCase::Sensitive)
                        : text.find(pattern) != std::wstring::npos) {
            logInfo(log, L"Found expression %s in message box text", pattern);
            return true;
        }
    }
    return false;
}

bool ContentCheckItem::searchLiveBody(Browser& browser, const std::wstring& pattern)
{
    // Converted once, outside the callback that runs for the bodies. With both sides in upper
    // case, "Submit" also matches "SUBMIT".
    const std::wstring upperPattern = upper(pattern);
    bool supported = true;
    // The callback judges one body's text at a time. The supported flag starts as true and is
    // cleared by the search when the browser cannot deliver live bodies.
    const bool found = pagesearch::searchLiveBodies(browser, m_searchMode == SEARCH_ALL_FRAMES, supported,
        [&](const std::wstring& text, int depth, const std::wstring&) {
            bool hit = false;
            if (m_bUseRegex) {
                // A failing expression is logged and counts as no hit in this body, so it does not
                // end the check the way it does for message boxes.
                try {
                    hit = MiscUtils::checkRegexMatch(text, pattern, MiscUtils::RegexCase::Insensitive);
                } catch (const std::exception& error) {
                    logError(log, L"Unable to execute regular expression \"%s\" due to error:  %s", pattern,
                        fromUtf8(error.what()));
                }
                logDebug(log, L"Found regex %s in body at depth %d with %d chars? %d", pattern,
                    static_cast<long>(depth), static_cast<long>(text.size()), static_cast<long>(hit));
            } else {
                hit = upper(text).find(upperPattern) != std::wstring::npos;
                logDebug(log, L"Found text %s in body at depth %d with %d chars? %d", pattern, static_cast<long>(depth),
                    static_cast<long>(text.size()), static_cast<long>(hit));
            }
            return hit;
        });
    // The warning sets this case apart from a search that ran and found nothing, since the caller
    // gets the same kind of answer for both.
    if (!supported)
        logWarn(log, L"Browser type does not support evaluating checkItem %d against runtime body content", getId());
    return found;
}

std::wstring ContentCheckItem::toXml() const
{
    // Any type other than "contains" is written as "Does Not Contain". The search mode and the
    // message box setting have no element of their own here.
    return ScriptItem::toXml() + toXmlElement(L"Pattern", m_pattern)
        + toXmlElement(L"Type", m_type == TYPE_CONTAINS ? L"Contains" : L"Does Not Contain")
        + toXmlElement(L"UseRegex", m_bUseRegex ? L"true" : L"false")
        + toXmlElement(L"RuntimeBodyContent", m_checkRuntimeBodyContent ? L"true" : L"false");
}

void ContentCheckItem::serializePayload(CXArchive& archive, unsigned version)
{
    ScriptItem::serializePayload(archive, version);
    propertyTable().archive(*this, archive, archivedFormat(archive, version, s_runtimeClass));
}

} // namespace ostrel
