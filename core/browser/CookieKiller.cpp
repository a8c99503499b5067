/*
 * Clears the cookies of the document's primary browser as a single step of a script. Both
 * constructors pass through declareProperties(), which registers the item type on the first
 * construction, and execute() does the work in one call with no later ticks.
 */
#include "core/browser/CookieKiller.h"
#include "core/model/ItemNodes.h"

#include "core/browser/Browser.h"
#include "core/browser/BrowserDocument.h"
#include "core/model/PropertySource.h"
#include "core/model/ScriptDocument.h"
#include "base/Logging.h"

#include <mutex>

namespace ostrel {

OSTREL_IMPLEMENT_SERIAL(CookieKiller, "CookieKiller", 1, &Playable::s_runtimeClass)

// Its node: "P&lay" and a separator; a sheet of the Playing and Documentation pages alone.
OSTREL_DESCRIBE_NODE(CookieKiller,
    { .label = L"Kill Page Cookies",
        .menuId = 169,
        .pageId = -1,
        .sheet = NodeSheet::PlayingPagesOnly,
        .image = 23,
        .play = NodePlay::PlayItem })

log4cpp::Category& CookieKiller::log = logCategory("CookieKiller");

namespace {
constexpr std::wstring_view NO_BROWSER_TEXT = L"No browser whose cookies could be cleared";
} // namespace

CookieKiller::CookieKiller() { declareProperties(*this); }

CookieKiller::CookieKiller(ScriptDocument* document)
    : Playable(document)
{
    declareProperties(*this);
}

CookieKiller::~CookieKiller() = default;

void CookieKiller::declareProperties(CookieKiller& first)
{
    // Once per class: the registry holds the class's properties, not each object's.
    static std::once_flag declared;
    // The first object built makes the registration on behalf of the class; call_once keeps it
    // single even when items are constructed on several threads.
    std::call_once(declared, [&first] { first.registerItemType(ITEM_TYPE); });
}

bool CookieKiller::execute()
{
    ScriptDocument* document = getDocument();
    BrowserDocument* browsers = document ? document->find<BrowserDocument>() : nullptr;
    Browser* browser = browsers ? browsers->getPrimaryBrowser() : nullptr;
    // The null may come from a missing document, a missing BrowserDocument or a missing browser.
    // Returning true finishes the item, so the script goes on after the warning.
    if (!browser) {
        warning(NO_BROWSER_TEXT);
        return true;
    }
    browser->clearCookies();
    logInfo(log, L"Cookies of the primary browser cleared by item %d", getId());
    return true;
}

} // namespace ostrel
