// A CSV file setter set up through its page in the main window: the file's columns are offered at
// once by the page of the step that repeats over a variable's values, before the setter played.
#include "ui/shell/MainFrame.h"

#include "app/items/variables/VariableSetter.h"
#include "app/tree/ItemMenus.h"
#include "core/engine/Script.h"
#include "core/engine/Step.h"
#include "core/model/Variable.h"
#include "ui/items/VariableSetterPropertiesDlg.h"
#include "ui/toolkit/CDlgItemResizer.h"
#include "ui/tree/ScriptTreeView.h"

#include "tests/support/TestSupport.h"
#include "tests/ui/support/WindowTestSupport.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>

#include <gtest/gtest.h>

using namespace ostrel;
using namespace ostrel::test;

namespace {

constexpr int STEP_VARIABLES_ID = 1096; // the step page's "For each value of variable" list

// Opens the sheet of the tree's node showing `label` and runs `inside` on it.
void editNode(CMainFrame& frame, const QString& label, const std::function<void(QWidget&)>& inside)
{
    CScriptTreeView& tree = frame.scriptTree();
    tree.onViewHint(15, nullptr); // the tree is built anew
    const QModelIndexList found = tree.model()->match(
        tree.model()->index(0, 0), Qt::DisplayRole, label, 1, Qt::MatchContains | Qt::MatchRecursive);
    ASSERT_EQ(found.size(), 1) << label.toStdString();
    tree.setCurrentIndex(found.front());
    bool shown = false;
    whenModalShown([&](QWidget& sheet) {
        shown = true;
        inside(sheet);
    });
    EXPECT_TRUE(tree.runCommand(itemcommands::PROPERTIES));
    EXPECT_TRUE(shown);
}

template <typename T> T& child(QWidget& sheet, int id)
{
    T* found = sheet.findChild<T*>(idcName(id));
    if (!found)
        throw std::runtime_error("no control " + std::to_string(id));
    return *found;
}

QStringList stepChoices(CMainFrame& frame)
{
    QStringList names;
    editNode(frame, QStringLiteral("logins"), [&](QWidget& sheet) {
        const auto& combo = child<QComboBox>(sheet, STEP_VARIABLES_ID);
        for (int i = 0; i < combo.count(); ++i)
            names << combo.itemText(i);
        static_cast<QDialog&>(sheet).reject();
    });
    return names;
}

} // namespace

TEST(CsvSetterColumns, TheStepOffersTheColumnsOnceTheSetterIsSetUp)
{
    using Page = VariableSetterPropertiesDlg;
    FrameEnvironment env;
    writeFileBytes(env.folder.file("users.csv"), "user,pass\r\nuser1,pw1\r\nuser2,pw2\r\n");
    COstrelDoc& document = env.frame->document();
    auto& step = static_cast<Step&>(*document.getRoot().addItem(std::make_unique<Step>(&document, L"logins")));
    static_cast<void>(step.addItem(std::make_unique<VariableSetter>(&document)));
    EXPECT_FALSE(stepChoices(*env.frame).contains(QStringLiteral("user")));

    editNode(*env.frame, QStringLiteral("New Variable Setter"), [&](QWidget& sheet) {
        child<QComboBox>(sheet, Page::VARIABLE_ID).setEditText(QStringLiteral("usersText"));
        child<QAbstractButton>(sheet, Page::TYPE_IDS[2]).click();
        auto& file = child<QLineEdit>(sheet, Page::FILE_ID);
        file.setText(QString::fromStdString(env.folder.file("users.csv").string()));
        emit file.textEdited(file.text());
        child<QCheckBox>(sheet, Page::PARSE_CSV_ID).click();
        static_cast<QDialog&>(sheet).accept();
    });

    const QStringList choices = stepChoices(*env.frame);
    EXPECT_TRUE(choices.contains(QStringLiteral("user"))) << choices.join(u',').toStdString();
    EXPECT_TRUE(choices.contains(QStringLiteral("pass"))) << choices.join(u',').toStdString();
    // Set up, not played: the columns hold no values yet.
    ASSERT_NE(document.getVariable(L"user"), nullptr);
    EXPECT_EQ(document.getVariable(L"user")->getValue(), L"");
    EXPECT_FALSE(document.hasDataSource(L"user"));
}
