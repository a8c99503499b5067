/*
 * Checks that an exception leaving a Qt event handler ends up as text in the application's failure
 * report while the event loop keeps running. For each kind of exception the test posts one user
 * event to an object that throws it, runs the loop until both the handler and the report have been
 * seen, and compares the start of the text.
 */
#include "ui/shell/OstrelApplication.h"

#include "base/GenericException.h"
#include "core/model/MiscUtils.h"

#include "tests/ui/support/WindowTestSupport.h"

#include <QEvent>
#include <QTimer>

#include <gtest/gtest.h>

#include <regex>
#include <stdexcept>

using namespace ostrel;
using namespace ostrel::test;
using namespace std::chrono_literals;

namespace {

// Throws from its event handler what the test asks for, as a faulty slot or view would.
class ThrowingObject : public QObject {
public:
    // Must be set before a user event arrives: calling an empty std::function throws an exception
    // of its own.
    std::function<void()> fail;
    int handled = 0;

    bool event(QEvent* event) override
    {
        if (event->type() != QEvent::User)
            return QObject::event(event);
        // Counted before the throw, since nothing after fail() runs when it throws.
        ++handled;
        fail();
        return true;
    }
};

} // namespace

TEST(NotifyGuard, ExceptionFromAnEventHandlerIsReportedAndTheProgramGoesOn)
{
    OstrelApplication& app = application();
    std::vector<std::wstring> reported;
    app.setFailureReport([&reported](const std::wstring& text) { reported.push_back(text); });
    const int user = static_cast<int>(QEvent::User);
    struct Case {
        std::function<void()> fail;
        std::wstring expected;
    };
    const Case cases[] = {
        { [] { throw GenericException(L"no such item"); },
            L"Uncaught exception while executing (command=" + std::to_wstring(user) + L"): no such item" },
        { [] { throw std::regex_error(std::regex_constants::error_brack); },
            L"Regex Error while executing (command=" + std::to_wstring(user) + L"): " },
        { [] { throw std::runtime_error("disk full"); },
            L"Exception while executing (command=" + std::to_wstring(user) + L"): disk full" },
        { [] { throw 42; }, L"Unknown error while executing (command=" + std::to_wstring(user) + L")" },
    };
    ThrowingObject target;
    for (const Case& c : cases) {
        SCOPED_TRACE(toUtf8(c.expected));
        reported.clear();
        target.fail = c.fail;
        const int before = target.handled;
        // The event queue takes ownership of a posted event and deletes it, so it has to come from
        // the heap.
        QCoreApplication::postEvent(&target, new QEvent(QEvent::User));
        ASSERT_TRUE(waitUntil([&] { return target.handled == before + 1 && !reported.empty(); }, 5s));
        ASSERT_EQ(reported.size(), 1U);
        // Only the beginning is compared, because the what() text of a regex_error differs between
        // standard libraries.
        EXPECT_EQ(reported.front().substr(0, c.expected.size()), c.expected);
    }
    // The loop still delivers events after all of that.
    bool delivered = false;
    QTimer::singleShot(0, [&delivered] { delivered = true; });
    EXPECT_TRUE(waitUntil([&] { return delivered; }, 5s));
    // The callback holds a reference to the local vector, so it must not outlive this test.
    app.setFailureReport({});
}
