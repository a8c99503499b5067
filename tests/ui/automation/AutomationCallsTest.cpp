// The automation calls whose answers come from the script and the program's settings, on the real
// main window's document: how far play has come through a repeating step, which items a play
// filter lets through, the results host another program names (only a host name or address),
// window states spelled otherwise than the table, and what plug-ins hand the program (popup
// options, whole functions to run in a page, new items in the script, undoable).
#include "tests/ui/support/WindowTestSupport.h"
#include "app/shell/DocumentFile.h"
#include "ui/automation/OstrelAutomation.h"
#include "ui/plugins/PluginHelper.h"
#include "ui/plugins/PluginHost.h"
#include "ui/plugins/PluginPopup.h"
#include "ui/automation/ItemAutomation.h"
#include "ui/shell/CommandTable.h"
#include "app/shell/PreferenceTable.h"
#include "app/shell/ScriptIdsPlayFilter.h"

#include <gtest/gtest.h>

using namespace ostrel;
using namespace ostrel::test;

namespace {

// A step of four requests under the root of the frame's document.
Step& fourRequestStep(COstrelDoc& document)
{
    document.file().onNewDocument();
    auto& step = static_cast<Step&>(*document.getRoot().addItem(std::make_unique<Step>(&document, L"Repeated")));
    for (int i = 0; i < 4; ++i)
        static_cast<void>(step.addItem(std::make_unique<Request>(&document)));
    return step;
}

} // namespace

TEST(AutomationCalls, ProgressCountsTheStepsPassesAndIsEmptyOutsideTheScope)
{
    FrameEnvironment env;
    OstrelAutomation automation(*env.frame);
    COstrelDoc& document = env.frame->document();
    Step& step = fourRequestStep(document);
    step.setRepeatType(Step::REPEAT_FIXED);
    step.setRepetitions(2);
    ScriptItem& second = *step.getSubItems()[1];
    document.getEngine().setPlayPosition(second);

    EXPECT_EQ(automation.progress(int(step.getId())).toStdString(), "0.125000");
    // The root holds the new script's own first step, then this one: the first is behind the
    // position, so (1 + 0.125) / 2.
    EXPECT_EQ(automation.progress(int(document.getRoot().getId())).toStdString(), "0.562500");
    // The position is not inside the first request; an item that does not exist has no progress.
    EXPECT_TRUE(automation.progress(int(step.getSubItems()[0]->getId())).isEmpty());
    EXPECT_TRUE(automation.progress(99999).isEmpty());
}

TEST(AutomationCalls, APlayFilterTakesTheIdsThatParseAndLetsTheWayDownAndTheInsidePlay)
{
    FrameEnvironment env;
    OstrelAutomation automation(*env.frame);
    COstrelDoc& document = env.frame->document();
    Step& step = fourRequestStep(document);
    const auto& requests = step.getSubItems();
    const long chosen = requests[2]->getId();

    automation.setPlayFilter(QStringLiteral("%1,a, %2").arg(chosen).arg(step.getId()));
    const auto* filter = dynamic_cast<ScriptIdsPlayFilter*>(document.getPlayFilter().get());
    ASSERT_NE(filter, nullptr);
    EXPECT_EQ(filter->ids(), (std::set<long> { chosen, step.getId() }));

    automation.setPlayFilter(QString::number(chosen));
    filter = dynamic_cast<ScriptIdsPlayFilter*>(document.getPlayFilter().get());
    ASSERT_NE(filter, nullptr);
    EXPECT_TRUE(filter->accepts(static_cast<Playable&>(*requests[2])));
    EXPECT_TRUE(filter->accepts(step)); // the way down to it
    EXPECT_FALSE(filter->accepts(static_cast<Playable&>(*requests[1])));

    // Nothing chosen: nothing plays.
    automation.setPlayFilter(QString());
    filter = dynamic_cast<ScriptIdsPlayFilter*>(document.getPlayFilter().get());
    ASSERT_NE(filter, nullptr);
    EXPECT_FALSE(filter->accepts(step));
}

TEST(AutomationCalls, TheResultsHostIsAHostNameOrSelfAndTheWindowStateTableIsExact)
{
    FrameEnvironment env;
    OstrelAutomation automation(*env.frame);
    const auto host = [&] { return env.preferences->getString(prefs::RESULTS_LISTENER_HOST); };

    automation.setResultsHost(QStringLiteral("results.example.test"));
    EXPECT_EQ(host(), L"results.example.test");
    // Nothing that could carry a port, an option or more words to the workers' command line.
    for (const char* refused : { "host:80", "-oProxyCommand=x", "a b", "host;touch x", "", "[zz]" }) {
        automation.setResultsHost(QString::fromLatin1(refused));
        EXPECT_EQ(host(), L"results.example.test") << refused;
    }
    automation.setResultsHost(QStringLiteral("[::1]"));
    EXPECT_EQ(host(), L"[::1]");
    automation.setResultsHost(QStringLiteral("self"));
    EXPECT_EQ(host(), L"");

    env.frame->showNormal();
    automation.setUIOption(QStringLiteral("windowstate"), QStringLiteral("Maximize"));
    EXPECT_FALSE(env.frame->isMaximized());
    EXPECT_TRUE(env.frame->isVisible());
    automation.setUIOption(QStringLiteral("windowstate"), QStringLiteral("hide"));
    EXPECT_FALSE(env.frame->isVisible());
    // Not recording: nothing to stop.
    EXPECT_EQ(automation.record(0), 0);
}

TEST(AutomationCalls, PluginsOpenPopupsRunFunctionBodiesAndAddItemsUndoably)
{
    struct PopupCase {
        const wchar_t* options;
        std::wstring plugin;
        int width;
        int height;
    };
    for (const PopupCase& row :
        { PopupCase { L"demo", L"demo", 500, 500 }, PopupCase { L"demo,width=640,height=480", L"demo", 640, 480 },
            PopupCase { L"demo,width,height=300", L"demo", 500, 300 },
            PopupCase { L"demo,width=wide,colour=red", L"demo", 500, 500 } }) {
        const PluginPopup::Options parsed = PluginPopup::parseOptions(row.options);
        EXPECT_EQ(parsed.plugin, row.plugin) << toUtf8(row.options);
        EXPECT_EQ(parsed.width, row.width) << toUtf8(row.options);
        EXPECT_EQ(parsed.height, row.height) << toUtf8(row.options);
    }

    EXPECT_EQ(
        PluginHelper::scriptBody(QStringLiteral("function check() {\n  var a = 1;\n  return a + 1;\n}")).toStdString(),
        "\n  var a = 1;\n  return a + 1;\n");
    EXPECT_EQ(PluginHelper::scriptBody(QStringLiteral("FUNCTION Check() { return 2; }")).toStdString(), " return 2; ");
    EXPECT_EQ(
        PluginHelper::scriptBody(QStringLiteral("return document.title;")).toStdString(), "return document.title;");

    FrameEnvironment env;
    CMainFrame& frame = *env.frame;
    OstrelAutomation automation(frame);
    PluginHost host(frame, automation, *env.preferences);
    PluginHelper helper(host);
    COstrelDoc& document = frame.document();
    Step& step = fourRequestStep(document);
    const long firstId = step.getSubItems()[0]->getId();

    QObject* added = helper.addChild(int(step.getId()), QStringLiteral("Step"), 1);
    ASSERT_NE(added, nullptr);
    std::unique_ptr<QObject> owned(added);
    ASSERT_EQ(step.getSubItems().size(), 5U);
    EXPECT_EQ(step.getSubItems()[0]->getId(), firstId);
    EXPECT_TRUE(dynamic_cast<Step*>(step.getSubItems()[1].get()));
    EXPECT_EQ(step.getSubItems()[1]->getId(), static_cast<ItemAutomation*>(added)->id());
    // Past the end: appended.
    std::unique_ptr<QObject> last(helper.addChild(int(step.getId()), QStringLiteral("Step"), 99));
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(step.getSubItems().back()->getId(), static_cast<ItemAutomation*>(last.get())->id());
    // Undo takes the last one out again.
    frame.runCommand(commands::EDIT_UNDO);
    EXPECT_EQ(step.getSubItems().size(), 5U);

    // No such parent, no such type, a type that is no script item: nothing.
    EXPECT_EQ(helper.addChild(99999, QStringLiteral("Step"), 0), nullptr);
    EXPECT_EQ(helper.addChild(int(step.getId()), QStringLiteral("NoSuchItem"), 0), nullptr);
    EXPECT_EQ(helper.addChild(int(step.getId()), QStringLiteral("OstrelXmlWriter"), 0), nullptr);
    EXPECT_EQ(step.getSubItems().size(), 5U);

    // A window that is none runs nothing.
    EXPECT_TRUE(helper.execScript(nullptr, QStringLiteral("return 1;"), QString()).isEmpty());
    EXPECT_TRUE(helper.execScript(&helper, QStringLiteral("return 1;"), QString()).isEmpty());
}
