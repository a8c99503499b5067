// The data-source chooser, the table list and the column settings, offscreen, against SQLite
// through unixODBC under temporary data source names.
#include "app/items/variables/ODBCDataSource.h"
#include "core/model/MiscUtils.h"
#include "tests/app/KeptMessages.h"
#include "tests/support/OdbcTestDatabase.h"
#include "tests/ui/items/ItemSheetFixture.h"
#include "ui/items/DataSourceSettingsDlg.h"
#include "ui/items/SelectDataSourceTableDlg.h"
#include "ui/items/VariableDataSourceDlg.h"

#include <QDialogButtonBox>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>

#include <gtest/gtest.h>

#include <algorithm>

using namespace ostrel;
using namespace ostrel::test;

namespace {

// Each test builds a SQLite database from this script, opens one of the three dialogs on it, works
// the controls and reads the result back from the dialog or the data source. The first two tests
// also catch the messages the dialogs present, so they can check the exact wording as well as
// silence. The rows serve the conversion test: age holds "12", which converts to an integer, and
// "x", which does not.
const std::string TABLES = R"(
CREATE TABLE t (user TEXT, age TEXT, timestamp TEXT);
INSERT INTO t VALUES ('ann', '12', 'a');
INSERT INTO t VALUES ('bob', 'x', 'b');
CREATE TABLE other (v INTEGER);
)";

// Messages kept instead of shown, for the life of the object.
struct KeptMessagesInstalled {
    // Shared with the presenter, so the test can read what was shown while the dialogs are still
    // reporting to it.
    std::shared_ptr<KeptMessages> messages = std::make_shared<KeptMessages>();
    KeptMessagesInstalled() { MiscUtils::setMessagePresenter(messages); }
    // Clears the presenter instead of restoring an earlier one, so two of these must not overlap.
    // Declared before a dialog, it outlives that dialog.
    ~KeptMessagesInstalled() { MiscUtils::setMessagePresenter(nullptr); }
};

// Gives the texts in row order, so comparing with a list checks the order and the number of rows
// too.
QStringList texts(const QListWidget& list)
{
    QStringList all;
    for (int i = 0; i < list.count(); ++i)
        all << list.item(i)->text();
    return all;
}

// The picks go refused, opened, refused: the last one shows that a failure after a success
// disables OK again and empties the connect string.
TEST(VariableDataSourceDlg, OkOnlyWhileThePickedSourceOpens)
{
    application();
    OdbcTestDatabase database(TABLES);
    // Must come before the dialog is built, because the name is looked up in its combo box
    // straight after construction.
    database.declareDataSource(L"OstrelChooser");
    KeptMessagesInstalled kept;
    VariableDataSourceDlg dialog;
    auto& names = control<QComboBox>(dialog, VariableDataSourceDlg::DATA_SOURCES_ID);
    auto& ok = control<QPushButton>(dialog, 1);
    EXPECT_EQ(names.currentIndex(), -1) << "nothing is opened before the user picks";
    EXPECT_FALSE(ok.isEnabled());
    ASSERT_NE(names.findText(QStringLiteral("OstrelChooser")), -1);

    struct Case {
        std::wstring pick;
        bool opens;
    };
    // The private configuration's own name reaches no database.
    const Case cases[] = { { std::wstring(ODBC_TEST_DSN), false }, { L"OstrelChooser", true },
        { std::wstring(ODBC_TEST_DSN), false } };
    for (const Case& c : cases) {
        SCOPED_TRACE(toUtf8(c.pick));
        // Without this the third pick would find two messages, the first pick's and its own, and
        // the count of 1 would fail.
        kept.messages->shown.clear();
        // QComboBox signals only a changed index. Neighbouring cases have different names and the
        // box starts at -1, so each round is a real change.
        names.setCurrentIndex(names.findText(QString::fromStdWString(c.pick)));
        EXPECT_EQ(ok.isEnabled(), c.opens);
        // The name follows the pick even when the source does not open; only the connect string
        // tells the two apart.
        EXPECT_EQ(dialog.getDataSourceName(), c.pick);
        if (c.opens) {
            EXPECT_TRUE(kept.messages->shown.empty());
            EXPECT_NE(dialog.getConnectString().find(database.file().wstring()), std::wstring::npos);
        } else {
            ASSERT_EQ(kept.messages->shown.size(), 1u);
            EXPECT_EQ(kept.messages->shown[0].first, L"Unable to open data source " + c.pick);
            EXPECT_EQ(dialog.getConnectString(), L"");
        }
    }
}

TEST(SelectDataSourceTableDlg, ListsTheTablesAndGivesTheOneChosen)
{
    application();
    OdbcTestDatabase database(TABLES);
    KeptMessagesInstalled kept;
    {
        SelectDataSourceTableDlg dialog(database.connectString());
        auto& list = control<QListWidget>(dialog, SelectDataSourceTableDlg::TABLES_ID);
        QStringList shown = texts(list);
        // The order in which the tables are listed is not part of what is tested.
        shown.sort();
        EXPECT_EQ(shown, (QStringList { QStringLiteral("other"), QStringLiteral("t") }));
        EXPECT_TRUE(list.selectedItems().isEmpty());
        dialog.accept();
        EXPECT_EQ(dialog.getTableName(), L"") << "OK without a selection";
    }
    {
        SelectDataSourceTableDlg dialog(database.connectString());
        auto& list = control<QListWidget>(dialog, SelectDataSourceTableDlg::TABLES_ID);
        QListWidgetItem* other = list.findItems(QStringLiteral("other"), Qt::MatchExactly).front();
        // Emitting the signal by hand selects nothing, unlike a real double click, so the row is
        // selected first.
        other->setSelected(true);
        emit list.itemDoubleClicked(other);
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(dialog.getTableName(), L"other");
    }
    // Checked before the failing dialog is built, since that one reports into the same list.
    EXPECT_TRUE(kept.messages->shown.empty());
    SelectDataSourceTableDlg failed(L"DSN=OstrelMissing;PWD=secret");
    EXPECT_EQ(control<QListWidget>(failed, SelectDataSourceTableDlg::TABLES_ID).count(), 0);
    ASSERT_EQ(kept.messages->shown.size(), 1u);
    // The password's value is masked in the message: six letters come out as eight asterisks, so
    // not even the length shows.
    EXPECT_EQ(kept.messages->shown[0].first, L"Unable to open data source DSN=OstrelMissing;PWD=********");
}

TEST(DataSourceSettingsDlg, ShowsColumnsValuesAndConvertsOnClick)
{
    OdbcTestDatabase database(TABLES);
    SheetDocument document; // variables "user" and "password", and "timestamp" built in
    ODBCDataSource source(database.connectString(), L"t");
    // Loading fills the columns and values the dialog lists; the source at the end of this test is
    // left unloaded and has none.
    ASSERT_TRUE(source.load(L""));
    DataSourceSettingsDlg dialog(document, source);
    auto& columns = control<QListWidget>(dialog, DataSourceSettingsDlg::COLUMNS_ID);
    auto& values = control<QListWidget>(dialog, DataSourceSettingsDlg::VALUES_ID);
    // SheetDocument has no variable called age, hence the mark; timestamp matches the built-in
    // variable and user one of the script's own.
    EXPECT_EQ(texts(columns),
        (QStringList { QStringLiteral("age [not found]"), QStringLiteral("timestamp"), QStringLiteral("user") }));
    // Only a variable of the script's own carries its column's index.
    EXPECT_FALSE(columns.item(0)->data(Qt::UserRole).isValid());
    EXPECT_FALSE(columns.item(1)->data(Qt::UserRole).isValid());
    // The index counts in the sorted order age, timestamp, user, which gives 2; in the CREATE
    // TABLE statement user comes first.
    EXPECT_EQ(columns.item(2)->data(Qt::UserRole).toInt(), 2);
    // The test has picked no row yet, so these are the values of the first one, age.
    EXPECT_EQ(texts(values), (QStringList { QStringLiteral("12"), QStringLiteral("x") }));
    EXPECT_TRUE(control<QRadioButton>(dialog, DataSourceSettingsDlg::TEXT_ID).isChecked());

    click(dialog, DataSourceSettingsDlg::INTEGER_ID);
    // The click alone changes the source; the dialog is not accepted first.
    EXPECT_EQ(source.getConversion(L"age"), VariableValueSet::INTEGER);
    EXPECT_EQ(texts(values), (QStringList { QStringLiteral("12"), QStringLiteral("Conversion error!") }));
    // The conversion belongs to the column: user is still text, and going back to age finds
    // integer again.
    columns.setCurrentRow(2);
    EXPECT_EQ(texts(values), (QStringList { QStringLiteral("ann"), QStringLiteral("bob") }));
    EXPECT_TRUE(control<QRadioButton>(dialog, DataSourceSettingsDlg::TEXT_ID).isChecked());
    columns.setCurrentRow(0);
    EXPECT_TRUE(control<QRadioButton>(dialog, DataSourceSettingsDlg::INTEGER_ID).isChecked());

    // A source without columns offers no conversion.
    ODBCDataSource empty(database.connectString(), L"t");
    DataSourceSettingsDlg nothing(document, empty);
    for (const int id :
        { DataSourceSettingsDlg::TEXT_ID, DataSourceSettingsDlg::INTEGER_ID, DataSourceSettingsDlg::FLOAT_ID })
        EXPECT_FALSE(control<QRadioButton>(nothing, id).isEnabled());
}

} // namespace
