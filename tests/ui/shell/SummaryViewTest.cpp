#include "ui/shell/SummaryView.h"

#include "app/shell/DocumentHints.h"
#include "app/shell/PreferenceTable.h"
#include "core/engine/Step.h"
#include "core/model/MiscFolders.h"
#include "core/model/Summary.h"
#include "app/tree/HandlerFactory.h"
#include "app/tree/ItemHandler.h"
#include "ui/tree/ScriptTreeModel.h"
#include "ui/tree/ScriptTreeView.h"

#include "tests/ui/support/WindowTestSupport.h"

#include <QDialog>
#include <QItemSelectionModel>
#include <QTextCursor>

#include <libxml/parser.h>

#include <gtest/gtest.h>

using namespace ostrel;
using namespace ostrel::test;
using namespace std::chrono_literals;

namespace {

bool wellFormed(const std::wstring& xml)
{
    const std::string bytes = toUtf8(xml);
    xmlDocPtr document = xmlReadMemory(bytes.data(), static_cast<int>(bytes.size()), "summary.xml", nullptr,
        XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    const bool ok = document != nullptr;
    xmlFreeDoc(document);
    return ok;
}

std::filesystem::path summaryStylesheet() { return std::filesystem::path(OSTREL_SOURCE_XSL) / "summary.xsl"; }

} // namespace

TEST(SummaryView, XmlStaysWellFormedWhateverTheTexts)
{
    COstrelDoc document;
    struct Case {
        std::wstring name, description;
    };
    const Case cases[] = {
        { L"plain", L"text" },
        { L"ends ]]> early", L"<b>bold</b> & \"quoted\"" },
        { L"Ünïcödé ✓", L"line\r\nbreak" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(toUtf8(c.name));
        Step step(&document, c.name);
        step.setDocumentation(c.description);
        const std::wstring with = SummaryView::buildXml(step, true);
        const std::wstring without = SummaryView::buildXml(step, false);
        EXPECT_TRUE(wellFormed(with));
        EXPECT_TRUE(wellFormed(without));
        EXPECT_NE(with.find(L"<id>" + std::to_wstring(step.getId()) + L"</id>"), std::wstring::npos);
        EXPECT_NE(with.find(L"<summary><played>0</played>"), std::wstring::npos);
        EXPECT_NE(without.find(L"<description></description>"), std::wstring::npos);
    }
}

TEST(SummaryView, RendersTheSummaryThroughItsStylesheet)
{
    static_cast<void>(application());
    COstrelDoc document;
    Step step(&document, L"Checkout");
    step.getSummary().played(120, true);
    step.getSummary().played(80, false);
    SummaryView view;
    view.setStylesheet(summaryStylesheet());
    view.showItem(step, false);
    const QString text = view.toPlainText();
    EXPECT_TRUE(text.contains(QStringLiteral("Checkout"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Played"))) << text.toStdString();
    EXPECT_NE(view.lastXml().find(L"<played>2</played>"), std::wstring::npos);

    // A stylesheet that cannot be loaded says so, once, instead of an empty page.
    SummaryView broken;
    broken.setStylesheet("/nonexistent/summary.xsl");
    broken.showItem(step, false);
    EXPECT_TRUE(broken.toPlainText().contains(QStringLiteral("summary"))) << broken.toPlainText().toStdString();
}

TEST(SummaryView, InstalledProgramFindsTheSummaryStylesheet)
{
    // Beside the program in the build tree, as under <prefix>/share/ostrel when installed.
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(OSTREL_PROGRAM).parent_path() / "xsl" / "summary.xsl"));
}

// The summary page follows the tree's selection in the real window: a selected step stays shown
// through the window's later refreshes (they used to put the root back), and the page's
// "Edit Description" link opens that step's documentation editor. The root, which has no node in
// the tree, opens none; a new script shows its root again.
TEST(SummaryView, FollowsTheTreesSelectionAndItsEditDescriptionLinkOpensTheItemsDocumentation)
{
    FrameEnvironment env;
    CMainFrame& frame = *env.frame;
    static_cast<void>(env.preferences->setString(prefs::SUMMARY_STYLE_SHEET, summaryStylesheet().wstring()));
    frame.show();
    COstrelDoc& document = frame.document();
    auto& step = static_cast<Step&>(*document.getRoot().addItem(std::make_unique<Step>(&document, L"Checkout")));
    document.updateViews(hints::GENERAL_REFRESH, nullptr);
    SummaryView& view = frame.summaryView();
    ASSERT_TRUE(waitUntil([&] { return view.toPlainText().contains(QStringLiteral("Edit Description")); }, 5s))
        << view.toPlainText().toStdString();
    ASSERT_EQ(view.shownItemId(), document.getRoot().getId());
    ASSERT_TRUE(view.toHtml().contains(QStringLiteral("href=\"#editDescription\""))) << view.toHtml().toStdString();

    QString caption;
    whenModalShown([&](QWidget& dialog) {
        caption = dialog.windowTitle();
        static_cast<QDialog&>(dialog).reject();
    });
    // The root shown: no editor (the script's root has no node of its own in the tree).
    Q_EMIT view.anchorClicked(QUrl(QStringLiteral("#editDescription")));
    QCoreApplication::processEvents();
    EXPECT_TRUE(caption.isEmpty()) << caption.toStdString();

    // The tree selects the step: the page shows it, and goes on showing it when the window
    // refreshes its views.
    CScriptTreeView& tree = frame.scriptTree();
    ItemHandler* handler = document.getHandlerFactory()->getHandler(step.getId());
    ASSERT_NE(handler, nullptr);
    tree.selectionModel()->setCurrentIndex(
        tree.treeModel().indexOf(handler->getTreeItem()), QItemSelectionModel::ClearAndSelect);
    EXPECT_EQ(view.shownItemId(), step.getId());
    EXPECT_TRUE(view.toPlainText().contains(QStringLiteral("Checkout"))) << view.toPlainText().toStdString();
    document.updateViews(hints::GENERAL_REFRESH, nullptr);
    EXPECT_TRUE(staysFor(300ms, [&] { return view.shownItemId() == step.getId(); }))
        << "the refresh changed the item shown";

    // The link activated, as a click on it activates it: the step's documentation editor.
    Q_EMIT view.anchorClicked(QUrl(QStringLiteral("#editDescription")));
    EXPECT_TRUE(waitUntil([&] { return !caption.isEmpty(); }, 5s));
    EXPECT_EQ(caption, QStringLiteral("Documentation for Item (Id=%1)").arg(step.getId()));

    // A new script: its root again.
    frame.newDocument();
    EXPECT_TRUE(waitUntil([&] { return view.shownItemId() == frame.document().getRoot().getId(); }, 5s));
    EXPECT_EQ(view.currentItemId(), 0);
}
