// The data-source choosers' questions to unixODBC, with SQLite under temporary data source names.
#include "app/items/variables/DataSourceCatalog.h"

#include "core/model/MiscUtils.h"
#include "tests/app/KeptMessages.h"
#include "tests/support/OdbcTestDatabase.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace ostrel;

namespace {

TEST(DataSourceCatalog, ListsNamesAndTablesAndReportsWhatDoesNotOpen)
{
    test::OdbcTestDatabase database("CREATE TABLE b (x INTEGER); CREATE TABLE a (y TEXT);");
    database.declareDataSource(L"OstrelCatalog");
    auto messages = std::make_shared<test::KeptMessages>();
    // Collects the messages in a list, so the test can assert both that a success shows none and
    // that a failure shows exactly one.
    MiscUtils::setMessagePresenter(messages);

    const std::vector<std::wstring> names = DataSourceCatalog::dataSourceNames();
    EXPECT_NE(std::find(names.begin(), names.end(), L"OstrelCatalog"), names.end());
    const std::optional<std::wstring> connect = DataSourceCatalog::open(L"OstrelCatalog");
    ASSERT_TRUE(connect.has_value());
    // What open returns is a full connect string that names the database file, not just the source
    // name, and it is what the tables call takes next.
    EXPECT_NE(connect->find(database.file().wstring()), std::wstring::npos) << toUtf8(*connect);
    std::optional<std::vector<std::wstring>> tables = DataSourceCatalog::tables(*connect);
    ASSERT_TRUE(tables.has_value());
    // The tables were created as b, then a; sorting keeps the test independent of the order in
    // which the driver lists them.
    std::sort(tables->begin(), tables->end());
    EXPECT_EQ(*tables, (std::vector<std::wstring> { L"a", L"b" }));
    EXPECT_TRUE(messages->shown.empty());

    // The test's own name reaches a database that cannot be opened; a password is never shown.
    struct Case {
        // True when the call under test came back without a value.
        std::function<bool()> fails;
        std::wstring shown;
    };
    const Case cases[] = {
        { [] { return !DataSourceCatalog::open(std::wstring(test::ODBC_TEST_DSN)); },
            L"Unable to open data source " + std::wstring(test::ODBC_TEST_DSN) },
        { [] { return !DataSourceCatalog::tables(L"DSN=OstrelMissing;PWD=secret"); },
            L"Unable to open data source DSN=OstrelMissing;PWD=********" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(toUtf8(c.shown));
        // The same list serves every case, so it is emptied first and the count of one belongs to
        // this call alone.
        messages->shown.clear();
        EXPECT_TRUE(c.fails());
        ASSERT_EQ(messages->shown.size(), 1u);
        EXPECT_EQ(messages->shown[0].first, c.shown);
    }
    // The presenter was set through a static function and would otherwise stay in place for later
    // tests in the process.
    MiscUtils::setMessagePresenter(nullptr);
}

} // namespace
