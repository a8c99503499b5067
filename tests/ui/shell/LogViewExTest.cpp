/*
 * Tests the log pane from the bottom up: the line buffer with its row cap and filter, then the
 * widget that polls a provider and lists the kept rows, and last the frame command that clears the
 * shown log. The widget test feeds text through a string it shares with its provider, so what is
 * left in that string tells whether a poll read it. Steps within a test build on each other,
 * because filter, exclusion and rows carry over from call to call.
 */
#include "ui/shell/LogViewEx.h"

#include "ui/shell/CommandTable.h"
#include "ui/shell/LogLines.h"
#include "ui/shell/LogProviders.h"

#include "tests/ui/support/WindowTestSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QLineEdit>
#include <QListWidget>

#include <gtest/gtest.h>

using namespace ostrel;
using namespace ostrel::test;

namespace {

using Rows = std::vector<std::string>;

Rows logRowsOf(const LogLines& lines) { return Rows(lines.rows().begin(), lines.rows().end()); }

// Hands out what a test queued, as a log file would its new lines.
class QueuedLog : public LogProvider {
public:
    // The string stays with the test and must outlive the view that owns this provider.
    explicit QueuedLog(std::string* pending)
        : m_pending(pending)
    {
    }
    // Taking the text leaves an empty string behind, so a second read returns nothing until the
    // test queues more.
    std::string read() override { return std::exchange(*m_pending, std::string()); }

private:
    std::string* m_pending;
};

} // namespace

TEST(LogLines, LinesAreSplitOnceWholeAndCapped)
{
    LogLines lines;
    // The result counts the lines completed by this call: "thr" has no line end yet, so 2. The
    // next call completes "three" and adds an empty line, again 2.
    EXPECT_EQ(lines.append("one\r\ntwo\nthr"), 2U);
    EXPECT_EQ(logRowsOf(lines), (Rows { "one", "two" })); // an unfinished line waits
    EXPECT_EQ(lines.append("ee\n\n"), 2U);
    EXPECT_EQ(logRowsOf(lines), (Rows { "one", "two", "three", "" }));

    LogLines busy;
    std::string text;
    for (std::size_t i = 0; i < LogLines::MAX_ROWS + 5; ++i)
        text += "line " + std::to_string(i) + "\n";
    busy.append(text);
    ASSERT_EQ(busy.rows().size(), LogLines::MAX_ROWS);
    EXPECT_EQ(busy.rows().front(), "line 5");
    EXPECT_EQ(busy.rows().back(), "line " + std::to_string(LogLines::MAX_ROWS + 4));
}

TEST(LogLines, FilterPrunesWhenNarrowedElseRebuildsAndClearedLinesStayAway)
{
    LogLines lines;
    lines.append("abc 1\nab 2\nb 3\nxyz 4\n");
    struct Case {
        std::string filter;
        bool exclude;
        LogLines::FilterChange change;
        Rows rows;
    };
    // The order matters, as each case starts from the filter the previous one left. Going from
    // "ab" to "abc" can only drop rows, while "abc" to "a" has to bring "ab 2" back.
    const Case cases[] = {
        { "ab", false, LogLines::FilterChange::Pruned, { "abc 1", "ab 2" } }, // extends "": prunes
        { "abc", false, LogLines::FilterChange::Pruned, { "abc 1" } },
        { "a", false, LogLines::FilterChange::Rebuilt, { "abc 1", "ab 2" } },
        { "xyz", false, LogLines::FilterChange::Rebuilt, { "xyz 4" } }, // longer, but not narrower
        { "b", true, LogLines::FilterChange::Rebuilt, { "xyz 4" } },
        { "bc", false, LogLines::FilterChange::Rebuilt, { "abc 1" } }, // "Exclude" was on: rebuilt
        { "", false, LogLines::FilterChange::Rebuilt, { "abc 1", "ab 2", "b 3", "xyz 4" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.filter + (c.exclude ? " excluded" : ""));
        EXPECT_EQ(lines.setFilter(c.filter, c.exclude), c.change);
        EXPECT_EQ(logRowsOf(lines), c.rows);
    }
    lines.clear();
    lines.append("ab 5\n");
    // The filter still in force is the empty one of the last case, so "a" narrows it and prunes.
    EXPECT_EQ(lines.setFilter("a", false), LogLines::FilterChange::Pruned);
    EXPECT_EQ(lines.setFilter("", false), LogLines::FilterChange::Rebuilt);
    EXPECT_EQ(logRowsOf(lines), (Rows { "ab 5" }));
}

TEST(LogViewEx, ShowsNewLinesHighlightsFiltersClearsAndCopies)
{
    static_cast<void>(application());
    std::string pending = "GET /a 200\nGET /b 404\n";
    LogViewEx view(std::make_unique<QueuedLog>(&pending));
    view.poll(); // hidden: nothing is read
    EXPECT_FALSE(pending.empty());
    view.show();
    view.poll();
    ASSERT_EQ(view.list().count(), 2);
    view.searchEdit().setText(QStringLiteral("404"));
    EXPECT_EQ(view.list().item(1)->foreground().color(), QColor(255, 0, 0));
    EXPECT_EQ(view.list().item(0)->foreground().color(), QColor(40, 40, 40));

    view.filterEdit().setText(QStringLiteral("/b"));
    ASSERT_EQ(view.list().count(), 1);
    EXPECT_EQ(view.list().item(0)->text(), QStringLiteral("GET /b 404"));
    view.excludeBox().setChecked(true);
    ASSERT_EQ(view.list().count(), 1);
    EXPECT_EQ(view.list().item(0)->text(), QStringLiteral("GET /a 200"));
    view.excludeBox().setChecked(false);
    view.filterEdit().clear();

    view.clearRows();
    EXPECT_EQ(view.list().count(), 0);
    pending = "GET /c 200\n";
    view.poll();
    view.filterEdit().setText(QStringLiteral("GET")); // a rebuild after Clear brings no old line back
    // "G" is shorter than "GET", which forces the rebuild; "GET" alone would only prune.
    view.filterEdit().setText(QStringLiteral("G"));
    ASSERT_EQ(view.list().count(), 1);
    view.list().item(0)->setSelected(true);
    view.copySelection();
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("GET /c 200\n"));
}

TEST(LogViewEx, CtrlSpaceClearsTheShownLogOfTheFrame)
{
    FrameEnvironment env;
    env.frame->runCommand(commands::SHOW_REQUEST_LOG);
    auto* view = qobject_cast<LogViewEx*>(env.frame->lowerPane().currentWidget());
    ASSERT_NE(view, nullptr);
    // Added straight to the list, so no request has to be logged first.
    view->list().addItem(QStringLiteral("old line"));
    env.frame->runCommand(commands::CLEAR_LOG_VIEW);
    EXPECT_EQ(view->list().count(), 0);
}
