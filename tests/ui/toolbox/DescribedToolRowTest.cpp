// An item class that says its toolbox row beside its tree node, as a plain new item does (its
// class, property table, node and row in its own two files): the real window's "Tools" list shows
// the fixed types in the order the program's users know, then the described rows by their text,
// and a described row adds its item to the script as the fixed rows do.
#include "app/tree/HandlerFactory.h"
#include "app/tree/ItemHandler.h"
#include "core/engine/Playable.h"
#include "core/model/ItemNodes.h"
#include "ui/items/QtPropertySheetHost.h"
#include "ui/shell/CommandTable.h"
#include "ui/toolbox/ToolListView.h"
#include "ui/toolkit/CResizablePropertySheet.h"
#include "ui/tree/DocumentTreeHost.h"
#include "ui/tree/ScriptTreeView.h"

#include "tests/support/ScopedDataHome.h"
#include "tests/ui/support/WindowTestSupport.h"

#include <QTest>

#include <mutex>

#include <gtest/gtest.h>

using namespace ostrel;
using namespace ostrel::test;

namespace {

// A plain item: a property table, a node and a row, and nothing else anywhere.
template <typename Item> class RowProbe : public Playable {
public:
    bool isActive() override { return true; }
    PlayStatus getStatus() override { return PLAY_STATUS_NONE; }
    bool execute() override { return true; }

    std::wstring m_note;

protected:
    // From the class's own constructor, where the object has its class.
    void declareProperties()
    {
        static std::once_flag declared;
        std::call_once(declared, [this] {
            registerItemType(Item::ITEM_TYPE);
            registerProperty(Item::ITEM_TYPE, L"note", &RowProbe::m_note);
        });
    }
};

// Its row has an image of its own.
class AlphaRowProbe : public RowProbe<AlphaRowProbe> {
    OSTREL_DECLARE_SERIAL(AlphaRowProbe)
public:
    static constexpr std::wstring_view ITEM_TYPE = L"AlphaRowProbe";
    AlphaRowProbe() { declareProperties(); }
};

// Its row shows the node's image.
class ZetaRowProbe : public RowProbe<ZetaRowProbe> {
    OSTREL_DECLARE_SERIAL(ZetaRowProbe)
public:
    static constexpr std::wstring_view ITEM_TYPE = L"ZetaRowProbe";
    ZetaRowProbe() { declareProperties(); }
};

} // namespace

OSTREL_IMPLEMENT_SERIAL(AlphaRowProbe, "AlphaRowProbe", 1 | VERSIONABLE_SCHEMA, &Playable::s_runtimeClass)
OSTREL_IMPLEMENT_SERIAL(ZetaRowProbe, "ZetaRowProbe", 1 | VERSIONABLE_SCHEMA, &Playable::s_runtimeClass)
// Described in reverse order of their texts: the list orders them by text.
OSTREL_DESCRIBE_NODE(ZetaRowProbe, { .label = L"Zeta node", .image = 35, .tool = { .shownAs = L"Zeta Probe" } })
OSTREL_DESCRIBE_NODE(AlphaRowProbe,
    { .label = L"Alpha node", .menuId = 4, .image = 35, .tool = { .shownAs = L"Alpha Probe", .image = 36 } })

namespace {

struct Row {
    std::wstring_view shown;
    std::wstring_view type;
    int image;
};

// The whole "Tools" list of this program, in its order: the fixed types exactly as the users know
// them, then the described rows. No tool files: the data folder is the test's own.
constexpr Row TOOLS_ROWS[] = {
    { L"Assertion", L"Assertion", 19 },
    { L"Cookie Killer", L"Cookie Killer", 23 },
    { L"JScript", L"Execute", 17 },
    { L"Increment", L"Increment", 18 },
    { L"Navigation", L"Navigation", 11 },
    { L"Save Item", L"Save Item", 27 },
    { L"Mouse Click", L"Click Item", 28 },
    { L"Parameter", L"Parameter", 4 },
    { L"Request", L"Request", 14 },
    { L"Step", L"Step", 0 },
    { L"Variable Setter", L"Variable Setter", 24 },
    { L"Keys Item", L"Keys Item", 34 },
    { L"Timer", L"Timer", 35 },
    { L"Form Populator", L"Form Populator", 36 },
    { L"Screen Shot", L"Screen Shot", 38 },
    { L"Data Source", L"Data Source Item", 41 },
    { L"Window Control", L"Window Control Item", 42 },
    { L"Spider", L"Spider Item", 53 },
    { L"Message Box", L"Message Box Item", 56 },
    { L"Schedule Item", L"Schedule Item", 58 },
    { L"Aggregate Script", L"AggregateItem", 59 },
    { L"Thread Control", L"ThreadItem", 60 },
    { L"Send Email", L"Email Item", 64 },
    { L"External Item", L"External Item", 73 },
    { L"Test", L"TestItem", 74 },
    { L"Test Suite", L"Suite Item", 82 },
    { L"Download Handler", L"Download Handler Item", 87 },
    { L"Manual Review", L"Manual Review Item", 89 },
    { L"Script Host", L"WSHItem", 30 },
    { L"Alpha Probe", L"AlphaRowProbe", 36 },
    { L"Zeta Probe", L"ZetaRowProbe", 35 },
};

// The main window over a script of one step holding one request, its sheets accepted unseen.
struct ToolRowWindow {
    ToolRowWindow()
    {
        auto* sheets = dynamic_cast<QtPropertySheetHost*>(env.frame->scriptTree().host().getSheetHost());
        sheets->setRunner([](CResizablePropertySheet&) { return int(QDialog::Accepted); });
        EXPECT_TRUE(env.frame->openDocument(
            writeRequestScript(env.folder.file("script.ox"), L"127.0.0.1", L"/a", 1).wstring()));
    }

    ToolListView& tools() { return *env.frame->findChild<ToolListView*>(QStringLiteral("ToolList")); }
    Step& step() { return static_cast<Step&>(*env.frame->document().getRoot().getSubItems().front()); }

    ScopedDataHome home;
    FrameEnvironment env;
};

} // namespace

TEST(ToolboxDescribedRows, TheToolsListShowsTheFixedTypesInTheirOrderThenTheDescribedRowsByText)
{
    ToolRowWindow window;
    ToolListView& tools = window.tools();
    ASSERT_EQ(static_cast<std::size_t>(tools.count()), std::size(TOOLS_ROWS));
    ASSERT_EQ(tools.entries().size(), std::size(TOOLS_ROWS));
    for (std::size_t i = 0; i < std::size(TOOLS_ROWS); ++i) {
        const Row& row = TOOLS_ROWS[i];
        const ToolboxEntry& entry = tools.entries()[i];
        SCOPED_TRACE(toUtf8(std::wstring(row.shown)));
        EXPECT_EQ(tools.item(static_cast<int>(i))->text().toStdWString(), row.shown);
        EXPECT_EQ(entry.typeName, row.type);
        EXPECT_EQ(entry.image, row.image);
        EXPECT_EQ(entry.kind, row.shown == L"External Item" ? ToolKind::ExternalChooser : ToolKind::BuiltIn);
    }
}

TEST(ToolboxDescribedRows, ADescribedRowAddsItsItemAfterTheSelectionWithOneUndoRecord)
{
    ToolRowWindow window;
    CScriptTreeView& tree = window.env.frame->scriptTree();
    ScriptItem& request = *window.step().getSubItems().front();
    ASSERT_TRUE(tree.editor().selectItem(request.getId()));
    const std::size_t before = window.step().getChildCount();

    // The tester double-clicks the row.
    ToolListView& tools = window.tools();
    const int row = tools.rowOf(L"Alpha Probe");
    ASSERT_GE(row, 0);
    QTest::mouseDClick(tools.viewport(), Qt::LeftButton, {}, tools.visualItemRect(tools.item(row)).center());
    ASSERT_EQ(window.step().getChildCount(), before + 1);
    ScriptItem& added = *window.step().getSubItems()[1];
    EXPECT_EQ(added.getRuntimeClass().name, "AlphaRowProbe");
    EXPECT_EQ(added.getProperty(L"itemType"), L"AlphaRowProbe");
    EXPECT_TRUE(added.setProperty(L"note", L"from its table"));
    // The tree shows the node the class describes.
    const std::unique_ptr<ItemHandler> handler = window.env.frame->document().getHandlerFactory()->createHandler(added);
    ASSERT_NE(handler, nullptr);
    EXPECT_EQ(handler->getLabel(), L"Alpha node");
    EXPECT_EQ(handler->getImageIndex(), 35);

    window.env.frame->runCommand(commands::EDIT_UNDO);
    EXPECT_EQ(window.step().getChildCount(), before);
}
