#pragma once
// The browsers the view's tests drive: one Qt application with WebEngine for the whole program
// (made before the first test, ended before main returns), the same handle on the embedded
// view and on the off-screen engine, so that one table of operations runs against both, and the
// embedded view bound to a document on a page.

#include "ui/browser/CBrowserView.h"
#include "core/browser/BrowserDocument.h"
#include "core/browser/DevToolsBrowser.h"
#include "core/browser/BrowseContext.h"
#include "core/browser/RequestInfo.h"
#include "core/model/ScriptDocument.h"
#include "tests/support/ChromiumTestSupport.h"

#include <boost/signals2/connection.hpp>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

namespace ostrel::test {

enum class EngineKind { Offscreen, View };

// A browser bound to a document, counting its completed browses.
class BrowserUnderTest {
public:
    [[nodiscard]] static std::unique_ptr<BrowserUnderTest> make(EngineKind kind, ScriptDocument& document);
    BrowserUnderTest(const BrowserUnderTest&) = delete;
    BrowserUnderTest& operator=(const BrowserUnderTest&) = delete;
    virtual ~BrowserUnderTest() = default;

    [[nodiscard]] virtual DevToolsBrowser& browser() = 0;
    [[nodiscard]] virtual std::shared_ptr<BrowseContext> context() const = 0;
    [[nodiscard]] virtual const RequestInfo::List& records() const = 0;
    // Keeps the browser's events flowing (and the document ticking) for about the slice.
    virtual void pump(std::chrono::milliseconds slice) = 0;

    // Pumps until the condition holds or the time is up; returns the condition.
    bool pumpUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout);
    // A fresh browse of the address (in the frame, when one is named), waited for; false when it
    // did not complete in time.
    [[nodiscard]] bool load(const std::string& url, const std::wstring& frame = {});

    int completions = 0;

protected:
    BrowserUnderTest() = default;
    void countCompletions();

private:
    boost::signals2::scoped_connection m_completions;
};

// An embedded view bound to a document as the window binds its view: shown at the old hidden
// window's size, the document's primary browser, registered in its browser list, attached; it
// counts its completed browses, and its waits keep Qt's events flowing.
class ViewOnPage {
public:
    template <class Document> explicit ViewOnPage(Document& document)
        : ViewOnPage(static_cast<ScriptDocument&>(document), static_cast<BrowserDocument&>(document))
    {
    }
    ViewOnPage(const ViewOnPage&) = delete;
    ViewOnPage& operator=(const ViewOnPage&) = delete;
    ~ViewOnPage();

    // Starts a fresh browse of the address.
    void startLoading(const std::string& url);
    // The same, waited for until it completes; false, and a test failure naming the address, when
    // it did not in time.
    bool load(const std::string& url);
    // Keeps Qt's events flowing until the condition holds or the time is up; returns the condition.
    bool pumpUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout = PAGE_WAIT);

    CBrowserView view;
    // Completed browses since the last load.
    int completions = 0;

private:
    ViewOnPage(ScriptDocument& script, BrowserDocument& browsers);

    BrowserDocument& m_browsers;
    boost::signals2::scoped_connection m_completions;
};

// Keeps Qt's events flowing for the time.
void processQtEvents(std::chrono::milliseconds time);
// Keeps Qt's events flowing until the condition holds or the time is up; returns the condition.
bool processQtEventsUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout);

} // namespace ostrel::test
