#pragma once
// The browsers the view's tests drive: one Qt application with WebEngine for the whole program
// (made before the first test, ended before main returns), and the same handle on the embedded
// view and on the off-screen engine, so that one table of operations runs against both.

#include "core/browser/DevToolsBrowser.h"
#include "core/browser/BrowseContext.h"
#include "core/browser/RequestInfo.h"
#include "core/model/ScriptDocument.h"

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

// Keeps Qt's events flowing for the time.
void processQtEvents(std::chrono::milliseconds time);
// Keeps Qt's events flowing until the condition holds or the time is up; returns the condition.
bool processQtEventsUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout);

} // namespace ostrel::test
