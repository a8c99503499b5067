// The document's source monitors over real files in a temporary folder: the first file whose
// modification time moved plays the item on the next tick (a step from its start), an unchanged
// file plays nothing, a file that cannot be read is passed over with a warning and tried again,
// and a monitor ends when its item leaves the script, on a stop and on a reset.
#include "app/shell/DocumentFile.h"
#include "app/shell/OstrelDoc.h"
#include "app/shell/SourceFinder.h"
#include "app/shell/SourceUpdateChecker.h"
#include "core/engine/ScriptEngine.h"
#include "core/engine/Step.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TestPlayable.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>

namespace ostrel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

struct MonitoredDocument {
    MonitoredDocument()
    {
        doc.setViewsUpdater([this](long hint, Persistent*) { hints.push_back(hint); });
        step = static_cast<Step*>(doc.getRoot().addItem(std::make_unique<Step>(&doc, L"step")));
        item = static_cast<test::TestPlayable*>(step->addItem(std::make_unique<test::TestPlayable>(&doc)));
    }
    // A new file of the folder, its modification time a minute back so that a move forward is
    // the file's only change.
    std::wstring write(const std::string& name)
    {
        const fs::path file = folder.file(name);
        test::writeFileBytes(file, "<html/>");
        fs::last_write_time(file, fs::last_write_time(file) - 1min);
        return file.wstring();
    }
    // What an editor's save does to the file's modification time.
    static void touch(const std::wstring& path, fs::file_time_type::duration later)
    {
        fs::last_write_time(path, fs::last_write_time(path) + later);
    }
    [[nodiscard]] std::vector<std::wstring> paths(long id)
    {
        const SourceUpdateChecker* checker = doc.sourceMonitors().get(id);
        return checker ? checker->getPaths() : std::vector<std::wstring> {};
    }

    test::TempDir folder;
    std::vector<long> hints; // before the document, which outlives its views
    COstrelDoc doc;
    Step* step = nullptr;
    test::TestPlayable* item = nullptr;
};

TEST(SourceMonitor, AChangedFilePlaysTheItemOnceOnTheNextTickEvenWithinOneSecond)
{
    struct Case {
        const char* name;
        fs::file_time_type::duration later;
    };
    for (const Case& c : { Case { "a second later", 1s }, Case { "a millisecond later", 1ms } }) {
        SCOPED_TRACE(c.name);
        MonitoredDocument d;
        const std::wstring first = d.write("a.html");
        const std::wstring second = d.write("b.css");
        d.doc.sourceMonitors().monitor(*d.item, first, FindSource::No);
        d.doc.sourceMonitors().monitor(*d.item, second, FindSource::No);
        EXPECT_TRUE(d.doc.sourceMonitors().isMonitored(d.item->getId()));
        EXPECT_EQ(d.paths(d.item->getId()), (std::vector<std::wstring> { first, second }));
        EXPECT_EQ(d.hints, (std::vector<long> { hints::GENERAL_REFRESH, hints::GENERAL_REFRESH }));

        d.doc.tickSignal();
        EXPECT_EQ(d.item->executions, 0) << "nothing changed";
        MonitoredDocument::touch(second, c.later);
        d.doc.tickSignal();
        EXPECT_EQ(d.item->executions, 1);
        d.doc.tickSignal();
        EXPECT_EQ(d.item->executions, 1) << "the change was seen once";
        // Both files changed: one play for the tick, the other file's change plays on the next.
        MonitoredDocument::touch(first, c.later);
        MonitoredDocument::touch(second, c.later);
        d.doc.tickSignal();
        EXPECT_EQ(d.item->executions, 2);
        d.doc.tickSignal();
        EXPECT_EQ(d.item->executions, 3);
    }
}

TEST(SourceMonitor, AMonitoredStepPlaysFromItsStart)
{
    MonitoredDocument d;
    const std::wstring page = d.write("page.html");
    d.doc.sourceMonitors().monitor(*d.step, page, FindSource::No);
    ScriptEngine& engine = d.doc.getEngine();
    d.doc.tickSignal();
    EXPECT_FALSE(engine.isPlaying());
    MonitoredDocument::touch(page, 1s);
    d.doc.tickSignal();
    ASSERT_TRUE(engine.isPlaying());
    EXPECT_EQ(engine.getPlayMode(), ScriptEngine::PLAY_STEP);
    // The engine goes on from the step into its children.
    for (int ticks = 0; ticks < 20 && d.item->executions == 0; ++ticks)
        engine.tick();
    EXPECT_EQ(d.item->executions, 1);
}

TEST(SourceMonitor, NothingIsCheckedWhileRecordingAndAChangeMadeMeanwhilePlaysAfterwards)
{
    MonitoredDocument d;
    const std::wstring page = d.write("page.html");
    d.doc.sourceMonitors().monitor(*d.item, page, FindSource::No);
    ScriptEngine& engine = d.doc.getEngine();
    engine.getCurrentState().record();
    ASSERT_TRUE(engine.isRecording());
    MonitoredDocument::touch(page, 1s);
    d.doc.tickSignal();
    EXPECT_EQ(d.item->executions, 0);
    engine.getCurrentState().stop();
    d.doc.tickSignal();
    EXPECT_EQ(d.item->executions, 1);
}

TEST(SourceMonitor, AFileThatCannotBeReadIsPassedOverWithAWarningAndTriedAgain)
{
    test::LogCapture log("SourceUpdateChecker");
    MonitoredDocument d;
    // Checked in the order of their paths: the missing file first.
    const std::wstring missing = d.folder.file("a-missing.html").wstring();
    const std::wstring present = d.write("b-present.html");
    d.doc.sourceMonitors().monitor(*d.item, missing, FindSource::No);
    d.doc.sourceMonitors().monitor(*d.item, present, FindSource::No);
    const std::string warning = "WARN Unable to open source path " + d.folder.file("a-missing.html").string();
    EXPECT_NE(log.text().find("INFO Added path [" + d.folder.file("a-missing.html").string()
                  + "] as monitored source path for item " + std::to_string(d.item->getId())),
        std::string::npos)
        << log.text();

    MonitoredDocument::touch(present, 1s);
    d.doc.tickSignal();
    EXPECT_EQ(d.item->executions, 1) << "the next file was checked";
    EXPECT_NE(log.text().find(warning), std::string::npos) << log.text();

    // The file appears: its first time counts as a change.
    static_cast<void>(d.write("a-missing.html"));
    d.doc.tickSignal();
    EXPECT_EQ(d.item->executions, 2);
    d.doc.tickSignal();
    EXPECT_EQ(d.item->executions, 2);
}

TEST(SourceMonitor, MonitorsEndWithTheirItemOnStopAndOnReset)
{
    test::LogCapture log("SourceUpdateChecker");
    MonitoredDocument d;
    const std::wstring page = d.write("page.html");
    const long itemId = d.item->getId();
    const long stepId = d.step->getId();
    d.doc.sourceMonitors().monitor(*d.item, page, FindSource::No);
    d.doc.sourceMonitors().monitor(*d.step, page, FindSource::No);

    // The item leaves the script: the next tick ends its monitor and plays nothing.
    d.hints.clear();
    std::unique_ptr<ScriptItem> removed = d.step->removeItem(itemId);
    MonitoredDocument::touch(page, 1s);
    d.doc.tickSignal();
    EXPECT_FALSE(d.doc.sourceMonitors().isMonitored(itemId));
    EXPECT_NE(log.text().find(
                  "INFO Monitored item " + std::to_string(itemId) + " has been deleted.  Removing it from monitoring."),
        std::string::npos)
        << log.text();
    EXPECT_EQ(static_cast<test::TestPlayable&>(*removed).executions, 0);
    EXPECT_NE(std::ranges::find(d.hints, hints::GENERAL_REFRESH), d.hints.end());

    ASSERT_TRUE(d.doc.sourceMonitors().isMonitored(stepId));
    d.doc.sourceMonitors().stop(stepId);
    EXPECT_FALSE(d.doc.sourceMonitors().isMonitored(stepId));
    d.doc.getEngine().getCurrentState().stop();
    MonitoredDocument::touch(page, 1s);
    d.doc.tickSignal();
    EXPECT_FALSE(d.doc.getEngine().isPlaying());

    d.doc.sourceMonitors().monitor(*d.step, page, FindSource::No);
    d.doc.file().resetDocument();
    EXPECT_FALSE(d.doc.sourceMonitors().isMonitored(stepId));
}

TEST(SourceMonitor, AUrlIsWatchedThroughTheFileFoundForItRememberedForItemsButNotForSteps)
{
    MonitoredDocument d;
    const std::wstring page = d.write("page.html");
    d.step->setSourceLocation(L"dependency.css");
    SourceFinder::Prompts prompts;
    prompts.documentRoot = [&d] { return d.folder.path().wstring(); };
    SourceFinder finder(prompts);

    // Without a finder no URL has a file.
    d.doc.sourceMonitors().monitor(*d.item, L"http://shop.test/page.html", FindSource::Yes);
    EXPECT_FALSE(d.doc.sourceMonitors().isMonitored(d.item->getId()));
    EXPECT_EQ(d.hints, std::vector<long> { hints::GENERAL_REFRESH });

    d.doc.sourceMonitors().setFinder(&finder);
    EXPECT_EQ(d.doc.sourceMonitors().findSourceFile(*d.item, L"http://shop.test/page.html"), page);
    EXPECT_EQ(d.doc.sourceMonitors().findSourceFile(*d.item, L"http://shop.test/other.html"), L"");
    EXPECT_EQ(d.item->getSourceLocation(), L"") << "a look-up alone remembers nothing";

    d.doc.sourceMonitors().monitor(*d.item, L"http://shop.test/page.html", FindSource::Yes);
    d.doc.sourceMonitors().monitor(*d.step, L"http://shop.test/page.html", FindSource::Yes);
    d.doc.sourceMonitors().monitor(*d.step, L"http://shop.test/nowhere.html", FindSource::Yes);
    EXPECT_EQ(d.paths(d.item->getId()), std::vector<std::wstring> { page });
    EXPECT_EQ(d.paths(d.step->getId()), std::vector<std::wstring> { page });
    EXPECT_EQ(d.item->getSourceLocation(), page);
    EXPECT_EQ(d.step->getSourceLocation(), L"dependency.css") << "a step's location lists its dependencies";
    d.doc.sourceMonitors().setFinder(nullptr);
}

} // namespace
} // namespace ostrel
