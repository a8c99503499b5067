/*
 * Keeps a vector of raw browser pointers and a separate active pointer, and answers lookups and
 * walks over them. The two are loosely tied: activating does not register, while unregistering
 * also clears a matching active pointer. Popup visits and the reset both go through visitAll, so
 * they share its walk over a copy.
 */
#include "core/browser/BrowserList.h"
#include "core/browser/PageCapability.h"

#include "core/browser/Browser.h"
#include "base/Logging.h"

#include <algorithm>

namespace ostrel {

log4cpp::Category& BrowserList::log = logCategory("BrowserList");

namespace {
constexpr std::wstring_view NEW_ACTIVE_BROWSER = L"New active browser window 0x%x";
}

BrowserList::~BrowserList() = default;

void BrowserList::registerBrowser(Browser* browser)
{
    if (std::find(m_browsers.begin(), m_browsers.end(), browser) == m_browsers.end())
        m_browsers.push_back(browser);
}

void BrowserList::unregister(Browser* browser)
{
    // Both places are cleared because the pointers are not owned: one left behind would dangle
    // once the browser is destroyed.
    std::erase(m_browsers, browser);
    if (m_active == browser)
        m_active = nullptr;
}

void BrowserList::setActiveBrowser(Browser* browser)
{
    logInfo(log, NEW_ACTIVE_BROWSER, static_cast<const void*>(browser));
    m_active = browser;
}

Browser* BrowserList::findByWindowName(const std::wstring& name) const
{
    Browser* cannotTell = nullptr;
    for (Browser* browser : m_browsers) {
        if (!browser)
            continue;
        // A browser without windows cannot tell its window's name: it may stand for any.
        PageCapability* window = browser->as<PageCapability>();
        if (!window) {
            // Only the first such browser is kept, and the loop goes on, so a later window that
            // really matches still wins over it.
            if (!cannotTell)
                cannotTell = browser;
        } else if (window->matchWindowName(name)) {
            return browser;
        }
    }
    return cannotTell;
}

void BrowserList::visitAll(const std::function<void(Browser*)>& visitor) const
{
    // The copy is fixed here: a browser registered during the walk is not visited, and one
    // unregistered before its turn still is.
    const Browsers browsers = m_browsers;
    for (Browser* browser : browsers)
        visitor(browser);
}

void BrowserList::visitPopups(const std::function<void(Browser*)>& visitor) const
{
    visitAll([&visitor](Browser* browser) {
        if (PageCapability* window = browser->as<PageCapability>(); window && window->isPopup())
            visitor(browser);
    });
}

void BrowserList::reset() const
{
    visitAll([](Browser* browser) { browser->resetState(); });
}

} // namespace ostrel
