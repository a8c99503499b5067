#pragma once
// The open browser windows of one script document, in registration order, and the one that has
// the user's (or the playback's) attention. The list does not own the browsers: a browser leaves
// the list (unregister) before it is destroyed. Used on the document's thread; not locked.

#include <functional>
#include <string>
#include <vector>

namespace log4cpp {
class Category;
}

namespace ostrel {

class Browser;

class BrowserList {
public:
    using Browsers = std::vector<Browser*>;

    BrowserList() = default;
    BrowserList(const BrowserList&) = delete;
    BrowserList& operator=(const BrowserList&) = delete;
    virtual ~BrowserList();

    // Appends the browser unless the list holds it already.
    void registerBrowser(Browser* browser);
    // Removes the browser; when it is the active one, there is no active browser any more.
    void unregister(Browser* browser);
    // Need not be registered; null is allowed. Logs "New active browser window 0x%x" (info).
    void setActiveBrowser(Browser* browser);
    [[nodiscard]] Browser* getActiveBrowser() const { return m_active; }

    [[nodiscard]] std::size_t size() const { return m_browsers.size(); }
    [[nodiscard]] Browsers::const_iterator begin() const { return m_browsers.begin(); }
    [[nodiscard]] Browsers::const_iterator end() const { return m_browsers.end(); }

    // The first browser whose window has that name. When no browser answers yes, the first one
    // that cannot tell window names (the raw engine, whose document holds that one browser)
    // stands for every name, as targets recorded in a windowed browser expect; null when every
    // browser answers no (or the list is empty). Null entries are passed over.
    [[nodiscard]] Browser* findByWindowName(const std::wstring& name) const;

    // Calls the function for every browser (every popup) in order. The function may unregister
    // the browser it is given: the walk runs over a copy. Popups are the browsers that answer yes;
    // those that cannot tell are not visited.
    void visitAll(const std::function<void(Browser*)>& visitor) const;
    void visitPopups(const std::function<void(Browser*)>& visitor) const;
    // resetState on every browser, in order.
    void reset() const;

    static log4cpp::Category& log;

private:
    Browsers m_browsers;
    Browser* m_active = nullptr;
};

} // namespace ostrel
