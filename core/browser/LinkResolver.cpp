/*
 * Runs a small script in each frame in turn and builds a Link from the first pair of address and
 * target that comes back. A frame that fails or has no match just passes the search on, so null
 * means no frame gave one.
 */
#include "core/browser/LinkResolver.h"
#include "core/browser/PageCapability.h"

#include "core/browser/Browser.h"
#include "core/browser/Link.h"
#include "base/GenericException.h"
#include "base/Logging.h"
#include "base/Text.h"

#include <nlohmann/json.hpp>

namespace ostrel {

namespace {

log4cpp::Category& linkResolverLog = logCategory("LinkResolver");

// A named anchor (no href) is passed over and the search goes on.
constexpr std::wstring_view FIND_LINK = LR"js(((text) => {
  for (const anchor of document.getElementsByTagName('A'))
    if (anchor.innerText === text && anchor.getAttribute('href') !== null)
      return [anchor.href, anchor.target || ''];
  return null;
})(%s))js";

} // namespace

std::shared_ptr<Link> resolveLinkInPage(Browser& browser, const std::wstring& text)
{
    if (!browser.require<PageCapability>(BrowserCapability::Elements).getTopFrame())
        return nullptr;
    // Dumping the text as JSON yields a quoted, escaped script literal: say "hi" becomes "say
    // \"hi\"", so quotes and backslashes in it cannot end the string early.
    const std::wstring quoted = fromUtf8(nlohmann::json(toUtf8(text)).dump());
    for (const FrameInfo& frame : browser.require<PageCapability>(BrowserCapability::Elements).getFrames()) {
        nlohmann::json found;
        try {
            // With exceptions turned off, unreadable output parses to a discarded value, which
            // fails the array test below just as the script's null does.
            found = nlohmann::json::parse(browser.require<PageCapability>(BrowserCapability::Scripts)
                                              .evaluate(frame.id, format(FIND_LINK, quoted)),
                nullptr, false);
        } catch (const GenericException& error) {
            logDebug(linkResolverLog, L"Frame %s left out of the link search: %s", frame.url, error.getMessage());
            continue;
        }
        if (found.is_array() && found.size() == 2 && found[0].is_string() && found[1].is_string())
            return std::make_shared<Link>(
                fromUtf8(found[0].get_ref<const std::string&>()), fromUtf8(found[1].get_ref<const std::string&>()));
    }
    return nullptr;
}

} // namespace ostrel
