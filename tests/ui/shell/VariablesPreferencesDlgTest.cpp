/*
 * Exercises the page that edits the built-in variables by calling its methods directly, with a
 * callback standing in for the edit dialog. Each test builds a fixture, opens a page over the
 * fixture's variables, changes rows and then compares up to four places: the list, the shared set,
 * the saved file and the open document. Removals and additions reach the set or the document only
 * with apply(), while a rename changes the set at once and leaves the file alone.
 */
#include "ui/shell/VariablesPreferencesDlg.h"

#include "app/shell/BuiltInVariables.h"
#include "app/shell/DocumentFile.h"
#include "app/shell/OstrelDoc.h"
#include "core/model/Variable.h"

#include "tests/ui/support/WindowTestSupport.h"

#include <QTreeWidget>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace ostrel;
using namespace ostrel::test;

namespace {

std::shared_ptr<Variable> variable(const std::wstring& name, const std::wstring& value, bool masked = false)
{
    auto made = std::make_shared<Variable>(nullptr, name, value);
    made->setObfuscateValues(masked);
    made->setFromBuiltIn(true);
    return made;
}

// Reads column 0 from top to bottom, so the result also shows the display order. Column 1 holds
// the value as shown.
std::vector<std::wstring> rowNames(const QTreeWidget& list)
{
    std::vector<std::wstring> names;
    for (int i = 0; i < list.topLevelItemCount(); ++i)
        names.push_back(list.topLevelItem(i)->text(0).toStdWString());
    return names;
}

struct PageFixture {
    PageFixture()
    {
        static_cast<void>(application());
        for (const wchar_t* name : { L"a", L"b", L"c", L"d", L"e" })
            builtIns.getVariables().emplace(name, variable(name, std::wstring(L"value of ") + name));
        document.file().onNewDocument();
    }
    std::unique_ptr<VariablesPreferencesDlg> page()
    {
        // The callback looks at editor when it is called, so a test may set or replace it after
        // the page exists. With none set it returns false, the same answer as a cancelled edit. It
        // captures this, so the fixture must outlive the page.
        auto made = std::make_unique<VariablesPreferencesDlg>(
            builtIns, [this](Variable& v, QWidget*) { return editor ? editor(v) : false; },
            [this] { return &document; });
        made->initialise();
        return made;
    }

    // Must stay above builtIns, whose initialiser asks it for a path: members are initialised in
    // the order they are declared.
    TempDir folder;
    BuiltInVariables builtIns { folder.file("variables.xml") };
    COstrelDoc document;
    std::function<bool(Variable&)> editor;
};

} // namespace

TEST(VariablesPreferencesDlg, ListsNewestFirstWithMaskedAndCutValues)
{
    PageFixture f;
    // Both changes come before page(), so the list is first filled with them. The rows run e, d,
    // c, b, a, which puts "c" at 2 and "b" at 3.
    f.builtIns.getVariables().at(L"b")->setObfuscateValues(true);
    f.builtIns.getVariables().at(L"c")->setValue(L"first line\nsecond line");
    auto page = f.page();
    EXPECT_EQ(rowNames(page->list()), (std::vector<std::wstring> { L"e", L"d", L"c", L"b", L"a" }));
    EXPECT_EQ(page->list().topLevelItem(3)->text(1), QStringLiteral("********"));
    EXPECT_EQ(page->list().topLevelItem(2)->text(1), QStringLiteral("first line ..."));
}

TEST(VariablesPreferencesDlg, RemovesExactlyTheSelectedRowsOnApply)
{
    PageFixture f;
    auto page = f.page();
    // Two neighbouring rows show whether removal copes with shifting indexes: taking out row 1
    // first leaves e, c, b, a, where row 2 is now "b" instead of "c".
    page->list().topLevelItem(1)->setSelected(true); // "d"
    page->list().topLevelItem(2)->setSelected(true); // "c"
    page->removeSelected();
    EXPECT_EQ(rowNames(page->list()), (std::vector<std::wstring> { L"e", L"b", L"a" }));
    EXPECT_TRUE(page->isModified());
    EXPECT_EQ(f.builtIns.getVariables().size(), 5U); // until Apply
    ASSERT_TRUE(page->apply());
    EXPECT_EQ(f.builtIns.getVariables().size(), 3U);
    EXPECT_EQ(f.builtIns.getVariables().count(L"c"), 0U);
    EXPECT_EQ(f.builtIns.getVariables().count(L"d"), 0U);

    // The file holds what was applied, readable by the user only (masked values are stored).
    BuiltInVariables reread(f.builtIns.getFilePath());
    ASSERT_EQ(reread.load(), BuiltInVariables::LoadOutcome::Loaded);
    EXPECT_EQ(reread.getVariables().size(), 3U);
    struct stat info { };
    ASSERT_EQ(::stat(f.builtIns.getFilePath().c_str(), &info), 0);
    // The mask drops the file type bits and leaves the permissions.
    EXPECT_EQ(info.st_mode & 0777, 0600U);
}

TEST(VariablesPreferencesDlg, AddedVariableReachesTheOpenDocumentAtApply)
{
    PageFixture f;
    auto page = f.page();
    f.editor = [](Variable& v) {
        v.setName(L"token");
        v.setValue(L"t-1");
        return true;
    };
    page->addVariable();
    EXPECT_EQ(rowNames(page->list()).front(), L"token");
    EXPECT_EQ(f.document.getVariable(L"token"), nullptr); // not before Apply
    ASSERT_TRUE(page->apply());
    const auto copy = f.document.getVariable(L"token");
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->getValue(), L"t-1");
    EXPECT_TRUE(copy->getFromBuiltIn());
    EXPECT_EQ(copy->getDocument(), &f.document);
    // A copy: the built-in variable itself stays the program's.
    EXPECT_NE(copy, f.builtIns.getVariables().at(L"token"));

    // A cancelled "Add ..." adds nothing.
    f.editor = [](Variable&) { return false; };
    page->addVariable();
    // Five from the fixture plus "token"; the cancelled call leaves the count unchanged.
    EXPECT_EQ(page->rows().size(), 6U);
}

TEST(VariablesPreferencesDlg, RenameMovesTheEntryAtOnceButCancelKeepsTheFile)
{
    PageFixture f;
    // Writes the five original names first, so there is a file to compare with after the cancel.
    ASSERT_TRUE(f.builtIns.save());
    auto page = f.page();
    f.editor = [](Variable& v) {
        v.setName(L"renamed");
        return true;
    };
    page->editRow(4); // "a"
    EXPECT_EQ(rowNames(page->list()).front(), L"renamed");
    EXPECT_EQ(f.builtIns.getVariables().count(L"a"), 0U);
    ASSERT_EQ(f.builtIns.getVariables().count(L"renamed"), 1U);
    EXPECT_EQ(f.builtIns.getVariables().at(L"renamed")->getValue(), L"value of a");
    page->reset(); // Cancel

    // A second object loaded from disk shows what the file holds, whatever the set in memory has
    // become.
    BuiltInVariables reread(f.builtIns.getFilePath());
    ASSERT_EQ(reread.load(), BuiltInVariables::LoadOutcome::Loaded);
    EXPECT_EQ(reread.getVariables().count(L"a"), 1U);
    EXPECT_EQ(reread.getVariables().count(L"renamed"), 0U);
}
