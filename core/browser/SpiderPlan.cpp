// The spider's plan: what the page offers to follow or click, read in one round trip, and the
// actions made from it.
#include "core/browser/SpiderItem.h"
#include "core/browser/PageCapability.h"

#include "core/browser/Browser.h"
#include "core/browser/ElementReference.h"
#include "core/browser/Navigation.h"
#include "core/browser/RequestUtils.h"
#include "core/archive/Persistent.h"
#include "core/model/RegexUtils.h"
#include "core/model/ScriptDocument.h"
#include "base/GenericException.h"
#include "base/Logging.h"
#include "base/Text.h"

#include <boost/algorithm/string/predicate.hpp>
#include <nlohmann/json.hpp>

namespace ostrel {

namespace {

constexpr std::wstring_view NO_BROWSER = L"No target browser available for Spider Item.  No Plan generated.";
constexpr std::wstring_view NO_DOCUMENT = L"Cannot use spider with non-MSHTML browser";
constexpr std::wstring_view NO_FRAME = L"Unable to find specified frame for Spidering: %s.  Spider operation ignored.";
constexpr std::wstring_view BAD_REGEX = L"Unable to execute regular expression \"%s\" due to error:  %s";
constexpr std::wstring_view MAILTO_FILTERED = L"Filtered link to href %s because it matches mailto: pattern";
constexpr std::wstring_view DUPLICATE = L"Link %s is duplicate of link previously encountered in plan";
constexpr std::wstring_view FOUND_BUTTON = L"Found button at %s";
constexpr std::wstring_view NOT_WEB = L"Link %s is not an http or https address: not planned in request mode";
constexpr std::wstring_view NO_REQUEST_CLASS = L"Request items are not available: link %s not planned";

// Walks the page from the top window: per document its links (anchors with an address) in
// document order, then its buttons in document.all order, then its frames, depth first; only the
// named frame's own document when one is asked for. Each button gets the address that yields it
// when evaluated in the top window. Frames of another origin cannot be entered or addressed that
// way and are passed over. Every anchor is counted by its visible text, across frames in the
// order the link-text reference searches, so that each link's navigation names which of the
// equal texts it means.
constexpr std::wstring_view PLAN_SCRIPT = LR"js((function(links, buttons, allFrames, frameName) {
  const find = win => {
    try { if (win.name === frameName) return win; } catch (e) { return null; }
    for (let i = 0; i < win.frames.length; ++i) {
      const found = find(win.frames[i]);
      if (found) return found;
    }
    return null;
  };
  const target = allFrames ? null : find(window);
  if (!allFrames && !target) return { found: false, actions: [] };
  const out = { found: true, actions: [] };
  const seen = new Map();
  const visit = (win, path) => {
    let doc;
    try { doc = win.document; } catch (e) { return; }
    if (!doc) return;
    const collect = allFrames || win === target;
    for (const a of doc.getElementsByTagName('A')) {
      const text = (a.innerText || '').trim();
      const index = seen.get(text) || 0;
      seen.set(text, index + 1);
      if (collect && links && a.hasAttribute('href'))
        out.actions.push({ kind: 'link', href: a.href, target: a.target || '', html: a.innerHTML, text: text, index: index });
    }
    if (collect && buttons) {
      const all = doc.all;
      for (let i = 0; i < all.length; ++i) {
        const e = all[i], type = (e.getAttribute('type') || '').toLowerCase();
        if (e.tagName === 'BUTTON' || (e.tagName === 'INPUT' && ['button', 'submit', 'reset', 'image'].includes(type)))
          out.actions.push({ kind: 'button', address: path + 'document.all[' + i + ']', name: e.getAttribute('name') || '' });
      }
    }
    // Frames are always walked: the named frame may lie below, and the texts of every document
    // before a link count towards its index.
    for (let i = 0; i < win.frames.length; ++i) visit(win.frames[i], path + 'frames[' + i + '].');
  };
  visit(window, '');
  return out;
})(%s, %s, %s, %s))js";

std::wstring text(const nlohmann::json& entry, const char* key)
{
    const auto it = entry.find(key);
    return it != entry.end() && it->is_string() ? fromUtf8(it->get<std::string>()) : std::wstring();
}

bool isWebAddress(const std::wstring& href)
{
    return boost::algorithm::istarts_with(href, L"http://") || boost::algorithm::istarts_with(href, L"https://");
}

} // namespace

void SpiderItem::buildPlan()
{
    m_visitedLinks.clear();
    Browser* browser = getTargetBrowser();
    if (!browser) {
        warning(NO_BROWSER);
        return;
    }
    if (!browser->as<PageCapability>()) {
        warning(notAvailableText(BrowserCapability::Elements));
        return;
    }
    if (!browser->require<PageCapability>(BrowserCapability::Elements).getTopFrame()) {
        warning(NO_DOCUMENT);
        return;
    }
    const bool allFrames = m_targetType == TARGET_ALL_FRAMES;
    const std::string frameName = nlohmann::json(toUtf8(m_targetFrame)).dump();
    const std::wstring script = format(PLAN_SCRIPT, m_browseLinks ? L"true" : L"false",
        m_clickButtons ? L"true" : L"false", allFrames ? L"true" : L"false", fromUtf8(frameName));
    const nlohmann::json page = nlohmann::json::parse(
        browser->require<PageCapability>(BrowserCapability::Scripts).evaluate({}, script), nullptr, false);
    if (!page.is_object() || !page.value("found", false)) {
        if (!allFrames)
            warning(NO_FRAME, m_targetFrame);
        return;
    }
    const auto actions = page.find("actions");
    if (actions == page.end() || !actions->is_array())
        return;
    for (const nlohmann::json& entry : *actions) {
        if (!entry.is_object())
            continue;
        if (entry.value("kind", std::string()) == "link")
            planLink(text(entry, "href"), text(entry, "target"), text(entry, "html"), text(entry, "text"),
                entry.value("index", std::int32_t { 0 }));
        else
            planButton(text(entry, "address"), text(entry, "name"));
    }
}

void SpiderItem::planLink(const std::wstring& href, const std::wstring& target, const std::wstring& html,
    const std::wstring& text, std::int32_t index)
{
    if (m_filterDuplicateLinks != 0) {
        if (m_visitedLinks.contains(href)) {
            logDebug(log, DUPLICATE, href);
            return;
        }
        if (isVisitedAbove(href))
            return;
    }
    if (m_navigationMode != MODE_REQUEST) {
        if (isExcluded(html) || isExcluded(href))
            return;
        // The link's visible text, which the link-text reference compares, rather than its inner
        // HTML: a link holding markup would otherwise never be found again.
        auto navigation = std::make_unique<Navigation>(getDocument(), text, target);
        static_cast<void>(navigation->setProperty(L"continueOnFailure", L"0"));
        navigation->setWaitForPageToLoad(true);
        navigation->setIndex(index);
        m_plan.push_back(std::move(navigation));
        m_visitedLinks.insert(href);
        return;
    }
    if (isExcluded(href))
        return;
    // A page must not make the program load local files (file:, and with them the captured
    // responses) or run script addresses: request mode follows web addresses only.
    if (!isWebAddress(href)) {
        logInfo(log, NOT_WEB, href);
        return;
    }
    if (auto request = makeRequest(href, target)) {
        m_plan.push_back(std::move(request));
        m_visitedLinks.insert(href);
    }
}

std::unique_ptr<Playable> SpiderItem::makeRequest(const std::wstring& href, const std::wstring& target)
{
    // The request item lives above this layer: it is made by its stored class name, as a file
    // would make it, and given its address through its properties.
    std::unique_ptr<Persistent> object = ClassRegistry::create("Request");
    if (!dynamic_cast<Playable*>(object.get())) {
        logWarn(log, NO_REQUEST_CLASS, href);
        return nullptr;
    }
    std::unique_ptr<Playable> action(dynamic_cast<Playable*>(object.release()));
    action->setDocument(getDocument());
    static_cast<void>(action->setProperty(L"protocol", RequestUtils::getRequestProtocol(href)));
    static_cast<void>(action->setProperty(L"host", RequestUtils::getRequestHost(href)));
    // The query stays in the path: the request sends it as it stands, with no parameter items.
    std::wstring path = RequestUtils::getRequestPath(href);
    if (const auto query = href.find(L'?'); query != std::wstring::npos)
        path += href.substr(query, href.find(L'#', query) - query);
    static_cast<void>(action->setProperty(L"path", path));
    static_cast<void>(action->setProperty(L"targetFrame", target));
    action->setWaitForPageToLoad(true);
    return action;
}

void SpiderItem::planButton(const std::wstring& address, const std::wstring& name)
{
    if (address.empty() || isExcluded(name))
        return;
    logDebug(log, FOUND_BUTTON, address);
    // A click by script on the element the address yields, waiting for the page it may load.
    auto navigation = std::make_unique<Navigation>(getDocument(), nullptr);
    navigation->selectReferenceType(ElementReference::REFERENCE_TYPE_SCRIPT);
    navigation->setReferenceValue(address);
    navigation->setItemName(L"Click Button " + address);
    navigation->setWaitForPageToLoad(true);
    m_plan.push_back(std::move(navigation));
}

bool SpiderItem::isVisitedAbove(const std::wstring& href) const
{
    for (ScriptItem* at = getParent(); at; at = at->getParent())
        if (auto* spider = dynamic_cast<SpiderItem*>(at); spider && spider->m_visitedLinks.contains(href))
            return true;
    return false;
}

bool SpiderItem::isExcluded(const std::wstring& text)
{
    if (boost::algorithm::starts_with(text, L"mailto:")) {
        logDebug(log, MAILTO_FILTERED, text);
        return true;
    }
    ScriptDocument* document = getDocument();
    for (const std::wstring& pattern : m_exclusions) {
        const std::wstring expanded = document ? document->expandVariables(pattern) : pattern;
        try {
            if (MiscUtils::checkRegexMatch(text, expanded, MiscUtils::RegexCase::Sensitive))
                return true;
        } catch (const GenericException& error) {
            warning(BAD_REGEX, pattern, error.getMessage());
        }
    }
    return false;
}

} // namespace ostrel
