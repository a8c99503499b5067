// Scripts reaching the main window other than through File > Open's dialog: files dropped on the
// window, and scripts a newer program saved, which open only when the tester says so; and the
// question File > Save asks of a script holding recorded responses; and the name a tester types
// in the save dialogs without an extension.
#include "ui/shell/FrameFileDrops.h"

#include "app/shell/DocumentFile.h"
#include "app/shell/RecentFileList.h"
#include "core/browser/Response.h"
#include "core/engine/Step.h"
#include "core/model/Version.h"
#include "core/model/WrittenFormat.h"
#include "ui/shell/CommandTable.h"
#include "ui/toolkit/CDlgItemResizer.h"

#include "tests/ui/support/WindowTestSupport.h"

#include <QCheckBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QUrl>

#include <gtest/gtest.h>

using namespace ostrel;
using namespace ostrel::test;
using namespace std::chrono_literals;

namespace {

// Drags the data over the window and drops it there, as the desktop does; whether the window
// took the drop.
bool dropOn(QWidget& window, const QMimeData& data)
{
    const QPoint at = window.rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &enter);
    if (!enter.isAccepted())
        return false;
    QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &drop);
    return drop.isAccepted();
}

QMimeData* files(const std::vector<std::filesystem::path>& paths)
{
    auto* data = new QMimeData;
    QList<QUrl> urls;
    for (const auto& path : paths)
        urls.append(QUrl::fromLocalFile(QString::fromStdString(path.string())));
    data->setUrls(urls);
    return data;
}

// The number of recorded responses in the script saved in the file.
int responsesIn(const std::filesystem::path& file)
{
    COstrelDoc document;
    if (!document.file().onOpenDocument(file.wstring()))
        return -1;
    int count = 0;
    std::vector<ScriptItem*> pending { &document.getRoot() };
    while (!pending.empty()) {
        ScriptItem* item = pending.back();
        pending.pop_back();
        count += dynamic_cast<Response*>(item) ? 1 : 0;
        for (const auto& child : item->getSubItems())
            pending.push_back(child.get());
    }
    return count;
}

} // namespace

TEST(MainFrameFiles, TheFirstFileDroppedOnTheWindowOpensAsTheScript)
{
    FrameEnvironment env;
    CMainFrame& frame = *env.frame;
    frame.show();
    const auto first = writeRequestScript(env.folder.file("dropped.ox"), L"127.0.0.1", L"/a", 2);
    const auto second = writeRequestScript(env.folder.file("other.ox"), L"127.0.0.1", L"/b", 1);

    // Not files: refused, nothing opens.
    std::unique_ptr<QMimeData> words = std::make_unique<QMimeData>();
    words->setText(QStringLiteral("/tmp/some.ox"));
    EXPECT_FALSE(dropOn(frame, *words));
    std::unique_ptr<QMimeData> web = std::make_unique<QMimeData>();
    web->setUrls({ QUrl(QStringLiteral("http://127.0.0.1/x.ox")) });
    EXPECT_FALSE(dropOn(frame, *web));

    // Two files: the first opens, once the drop has ended, and joins the recent files.
    std::unique_ptr<QMimeData> both(files({ first, second }));
    ASSERT_TRUE(dropOn(frame, *both));
    ASSERT_TRUE(waitUntil([&] { return frame.document().getPathName() == first.wstring(); }, 5s));
    EXPECT_EQ(frame.recentFiles().getEntries().front(), first.wstring());

    // Unsaved changes the tester keeps: the dropped file does not replace them.
    frame.document().setModifiedFlag(true);
    frame.setDiscardQuestion([] { return false; });
    std::unique_ptr<QMimeData> other(files({ second }));
    ASSERT_TRUE(dropOn(frame, *other));
    EXPECT_TRUE(staysFor(200ms, [&] { return frame.document().getPathName() == first.wstring(); }))
        << "the dropped file replaced the unsaved changes";
    frame.setDiscardQuestion([] { return true; });
    ASSERT_TRUE(dropOn(frame, *other));
    EXPECT_TRUE(waitUntil([&] { return frame.document().getPathName() == second.wstring(); }, 5s));
}

// A script saved by a newer program: the Upgrade Required window names both versions; Abort
// keeps the script open before, "Try to Open Script Anyway" opens it.
TEST(MainFrameFiles, AScriptOfANewerVersionOpensOnlyWhenTheTesterSaysSo)
{
    FrameEnvironment env;
    CMainFrame& frame = *env.frame;
    const auto newer = env.folder.file("newer.ox");
    {
        WrittenFormat written;
        written.documentVersion = 40102;
        const ForceWrittenFormat force(written);
        static_cast<void>(writeRequestScript(newer, L"127.0.0.1", L"/new", 3));
    }
    const std::wstring before = frame.document().getPathName();
    env.chosenFile = newer.wstring();
    for (const int button : { 2, 1 }) { // Abort, then Try to Open Script Anyway
        SCOPED_TRACE(button);
        bool asked = false;
        whenModalShown([&](QWidget& dialog) {
            asked = true;
            EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Upgrade Required"));
            EXPECT_EQ(dialog.findChild<QLabel*>(idcName(1375))->text(), QStringLiteral("2.1.20"));
            EXPECT_EQ(dialog.findChild<QLabel*>(idcName(1376))->text(), QStringLiteral("3.1.2"));
            QTest::mouseClick(dialog.findChild<QPushButton*>(idcName(button)), Qt::LeftButton);
        });
        frame.runCommand(commands::FILE_OPEN);
        EXPECT_TRUE(asked);
        EXPECT_EQ(frame.document().getPathName(), button == 1 ? newer.wstring() : before);
    }
    EXPECT_TRUE(env.messages->shown.empty()); // an abort is no failure to report
}

// While "Save Responses" asks, saving a script that holds responses asks whether to keep them:
// each button decides what the file holds, and "Remember my decision" makes the answer the
// preference, so the next save asks no more.
TEST(MainFrameFiles, SavingAScriptWithResponsesAsksWhetherToKeepThem)
{
    const struct {
        const char* name;
        int button; // 1 "Save with Responses", 2 "Save without Reponses"
        bool remember;
        int responses; // in the saved file
        int preference; // "Save Responses" afterwards: 2 asks
    } cases[] = {
        { "with", 1, false, 1, 2 },
        { "without, remembered", 2, true, 0, 0 },
        { "with, remembered", 1, true, 1, 1 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FrameEnvironment env;
        CMainFrame& frame = *env.frame;
        const auto recorded = env.folder.file("recorded.ox");
        {
            COstrelDoc document;
            document.file().onNewDocument();
            document.file().resetDocument();
            ScriptItem& step = *document.getRoot().addItem(std::make_unique<Step>(&document, L"Step 1"));
            step.addItem(std::make_unique<Response>(&document, std::string("<html>answer</html>"), 19));
            ASSERT_TRUE(document.file().onSaveDocument(recorded.wstring()));
        }
        ASSERT_EQ(responsesIn(recorded), 1);
        ASSERT_EQ(env.preferences->getInt(L"Save Responses"), 2);
        ASSERT_TRUE(frame.openDocument(recorded.wstring()));

        const auto saved = env.folder.file("saved.ox");
        env.chosenFile = saved.wstring();
        int asked = 0;
        whenModalShown([&](QWidget& dialog) {
            ++asked;
            EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Save Response Content?"));
            dialog.findChild<QCheckBox*>(idcName(1429))->setChecked(c.remember);
            QTest::mouseClick(dialog.findChild<QPushButton*>(idcName(c.button)), Qt::LeftButton);
        });
        frame.runCommand(commands::FILE_SAVE_AS);
        EXPECT_EQ(asked, 1);
        EXPECT_EQ(responsesIn(saved), c.responses);
        EXPECT_EQ(env.preferences->getInt(L"Save Responses"), c.preference);

        // The next save asks again only while the preference still asks (a question nobody
        // answered would hold the save, and the test, for ever).
        if (c.preference == 2)
            whenModalShown([&](QWidget& dialog) {
                ++asked;
                QTest::mouseClick(dialog.findChild<QPushButton*>(idcName(c.button)), Qt::LeftButton);
            });
        frame.runCommand(commands::FILE_SAVE);
        EXPECT_EQ(asked, c.preference == 2 ? 2 : 1);
        EXPECT_EQ(responsesIn(saved), c.responses);
        EXPECT_TRUE(env.messages->shown.empty());
    }
}

TEST(MainFrameFiles, ANameTypedWithoutExtensionGetsTheExtensionOfWhatIsSaved)
{
    const struct {
        const char* name;
        int command;
        const char* typed;
        const char* written; // the file that must exist afterwards
        bool exists; // the file is there before: the dialog must ask before replacing it
    } cases[] = {
        { "a script", commands::FILE_SAVE_AS, "shop", "shop.ol", false },
        { "a script named with its extension", commands::FILE_SAVE_AS, "kept.ox", "kept.ox", false },
        { "a JMeter plan", commands::EXPORT_JMETER, "plan", "plan.jmx", false },
        { "response times", commands::EXPORT_RESPONSE_TIMES, "times", "times.csv", false },
        { "a plan replacing one saved before", commands::EXPORT_JMETER, "old", "old.jmx", true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FrameEnvironment env;
        CMainFrame& frame = *env.frame;
        frame.setFileChooser({}); // the program's own dialog
        const auto written = env.folder.file(c.written);
        if (c.exists)
            writeFileBytes(written.string(), "before");
        int replaceAsked = 0;
        whenModalShown([&](QWidget& dialog) {
            auto* fileDialog = qobject_cast<QFileDialog*>(&dialog);
            ASSERT_NE(fileDialog, nullptr);
            auto* name = fileDialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            ASSERT_NE(name, nullptr);
            name->setText(QString::fromStdString(env.folder.file(c.typed).string()));
            // The question about replacing the file comes while the dialog is still open.
            auto answer = std::make_shared<std::function<void(int)>>();
            *answer = [&, answer](int triesLeft) {
                if (auto* question = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                    ++replaceAsked;
                    QTest::mouseClick(question->button(QMessageBox::Yes), Qt::LeftButton);
                } else if (triesLeft > 0) {
                    QTimer::singleShot(10, [answer, triesLeft] { (*answer)(triesLeft - 1); });
                }
            };
            if (c.exists)
                QTimer::singleShot(0, [answer] { (*answer)(300); });
            QTest::keyClick(name, Qt::Key_Return);
        });
        frame.runCommand(c.command);
        EXPECT_TRUE(std::filesystem::exists(written));
        EXPECT_FALSE(std::filesystem::exists(env.folder.file(c.typed)) && std::string(c.typed) != c.written);
        EXPECT_EQ(replaceAsked, c.exists ? 1 : 0);
        if (c.exists) {
            EXPECT_NE(readFileBytes(written.string()), "before");
        }
    }
}
