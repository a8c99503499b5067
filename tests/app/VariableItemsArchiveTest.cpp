// The stored forms of the variable setter, the data source item and the ODBC data source: the
// bytes of both archive forms are those of the files in tests/fixtures/variables/archived (made
// by the program's earlier versions), and those files load to the same values. Older schemas of
// the setter load with the values they did not hold at their defaults.
#include "app/items/variables/DataSourceItem.h"
#include "app/items/variables/ODBCDataSource.h"
#include "app/items/variables/VariableSetter.h"
#include "core/model/VariableValueSet.h"
#include "core/model/WrittenFormat.h"
#include "tests/support/ArchiveForms.h"
#include "tests/support/OdbcTestDatabase.h"
#include "tests/support/TestDocument.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace ostrel {
namespace {

using test::ArchiveForm;

// Stores a variable setter, a data source item and an ODBC source in binary and in XML form, and
// compares the bytes with golden files. Each test fills an item in a writer document, passes the
// stored bytes to expectGolden, then loads the golden file into a separate reader document and
// checks the values. Loading takes the file and not the bytes just stored, so a form that changed
// in the same way on both sides still fails. The name and form pick the file for writing and for
// reading alike, so both calls in a test must pass the same pair.
std::filesystem::path goldenFile(const std::string& name, ArchiveForm form)
{
    return test::fixturesDir() / "variables" / "archived" / (name + (form == ArchiveForm::Binary ? ".bin" : ".xml"));
}

// The stored bytes equal the golden file's. OSTREL_WRITE_GOLDEN=1 writes the file instead.
void expectGolden(const std::string& name, ArchiveForm form, const std::vector<std::uint8_t>& bytes)
{
    const std::filesystem::path file = goldenFile(name, form);
    const std::string stored(bytes.begin(), bytes.end());
    // Only the presence of the environment variable counts: an empty value or 0 also turns writing
    // on. The checks below then run against the file just written.
    if (std::getenv("OSTREL_WRITE_GOLDEN")) {
        std::filesystem::create_directories(file.parent_path());
        test::writeFileBytes(file, stored);
    }
    // A failed ASSERT returns from this helper only; the calling test goes on to load the golden
    // file.
    ASSERT_TRUE(std::filesystem::exists(file)) << file;
    EXPECT_EQ(test::readFileBytes(file), stored) << file << ": the stored form changed";
}

std::vector<std::uint8_t> goldenBytes(const std::string& name, ArchiveForm form)
{
    const std::string bytes = test::readFileBytes(goldenFile(name, form));
    return { bytes.begin(), bytes.end() };
}

// The flags and the file name set here differ from what the schema test expects of a field that
// the file does not hold, so a lost field cannot pass for a stored one.
std::unique_ptr<VariableSetter> configuredSetter(ScriptDocument* document)
{
    auto setter = std::make_unique<VariableSetter>(document);
    setter->setVariableName(L"token \u00e9");
    // The list is kept as raw text: its empty piece must come back as well, although applying a
    // fixed list drops such pieces.
    setter->setValueList(L"a,b,,c");
    setter->setType(VariableSetter::TYPE_REGEX);
    setter->setRegex(LR"re(value="([^"]+)")re");
    setter->setTargetFrame(L"main");
    setter->setParseVariableReferences(true);
    setter->setIsCascading(true);
    setter->setNoOverWrite(true);
    setter->setFileName(L"data/values.csv");
    setter->setParseCSV(true);
    setter->setSourceType(VariableSetter::SOURCE_RUNTIME_BODY);
    return setter;
}

TEST(VariableItemsArchive, SetterFormsOfEverySchemaAreUnchangedAndLoadTheirValues)
{
    for (const ArchiveForm form : test::BOTH_FORMS) {
        for (std::uint32_t schema = 1; schema <= 6; ++schema) {
            SCOPED_TRACE(testing::Message() << test::formName(form) << " schema " << schema);
            const std::string name = "VariableSetter-s" + std::to_string(schema);
            {
                test::TestDocument writer;
                const auto setter = configuredSetter(&writer);
                WrittenFormat format;
                format.schemas["VariableSetter"] = schema;
                // The object needs a name: an unnamed temporary would be destroyed at the end of
                // this statement, before the store below. The block closes before the load, so the
                // reader runs without it.
                const ForceWrittenFormat forced(format);
                std::vector<std::uint8_t> bytes
                    = test::storeArchive(form, &writer, [&](CXArchive& ar) { ar.out(setter.get()); });
                // The loop's schema goes both into the written format and into this call, so the
                // two cannot disagree about the number in the bytes.
                bytes = test::forceStoredSchema(form, std::move(bytes), "VariableSetter", schema);
                expectGolden(name, form, bytes);
            }
            test::TestDocument reader;
            std::unique_ptr<VariableSetter> read;
            test::loadArchive(form, goldenBytes(name, form), &reader, [&](CXArchive& ar) { ar.in(read); });
            ASSERT_NE(read, nullptr);
            EXPECT_EQ(read->getVariableName(), L"token \u00e9");
            EXPECT_EQ(read->getValueList(), L"a,b,,c");
            EXPECT_EQ(read->getType(), VariableSetter::TYPE_REGEX);
            EXPECT_EQ(read->getRegex(), LR"re(value="([^"]+)")re");
            EXPECT_EQ(read->getTargetFrame(), L"main");
            // Each schema adds to the one before it: 2 the variable references, 3 cascading and
            // no-overwrite, 4 the file name, 5 CSV parsing, 6 the source type. A schema 3 file,
            // for example, gives true for the first three flags, then an empty file name, false
            // and 0.
            EXPECT_EQ(read->getParseVariableReferences(), schema > 1);
            EXPECT_EQ(read->getIsCascading(), schema > 2);
            EXPECT_EQ(read->getNoOverWrite(), schema > 2);
            EXPECT_EQ(read->getFileName(), schema > 3 ? L"data/values.csv" : L"");
            EXPECT_EQ(read->getParseCSV(), schema > 4);
            EXPECT_EQ(read->getSourceType(), schema >= 6 ? VariableSetter::SOURCE_RUNTIME_BODY : 0);
        }
    }
}

TEST(VariableItemsArchive, DataSourceItemFormIsUnchangedAndLoadsItsValues)
{
    for (const ArchiveForm form : test::BOTH_FORMS) {
        SCOPED_TRACE(test::formName(form));
        {
            test::TestDocument writer;
            // Declared after the writer document it points to, so it is destroyed first.
            DataSourceItem item(&writer);
            item.setConnectString(L"DSN=people;UID=me;PWD=secret");
            item.setLoadString(L"SELECT * FROM users WHERE name = '${who}'");
            item.setLoadType(DataSourceItem::LOAD_SQL);
            item.setMapType(DataSourceItem::MAP_CUSTOM);
            item.setTableName(L"users");
            item.setDataSourceName(L"people");
            item.getVariableList() = { L"login", L"\u00e2ge" };
            item.setConversions({ { L"age", VariableValueSet::INTEGER }, { L"price", 2 } });
            // No schema is forced here, so the form compared is the one the item writes by itself.
            expectGolden(
                "DataSourceItem-s5", form, test::storeArchive(form, &writer, [&](CXArchive& ar) { ar.out(&item); }));
            // Storing leaves the item's own connect string (with its password) as it was.
            EXPECT_EQ(item.getConnectString(), L"DSN=people;UID=me;PWD=secret");
        }
        test::TestDocument reader;
        std::unique_ptr<DataSourceItem> read;
        test::loadArchive(form, goldenBytes("DataSourceItem-s5", form), &reader, [&](CXArchive& ar) { ar.in(read); });
        ASSERT_NE(read, nullptr);
        // Only the value after PWD= is exchanged for a variable reference; the DSN and UID parts
        // come back as they were set.
        EXPECT_EQ(read->getConnectString(), L"DSN=people;UID=me;PWD=${odbcPassword}");
        // The reference in the SQL text must come back unexpanded.
        EXPECT_EQ(read->getLoadString(), L"SELECT * FROM users WHERE name = '${who}'");
        EXPECT_EQ(read->getLoadType(), DataSourceItem::LOAD_SQL);
        EXPECT_EQ(read->getMapType(), DataSourceItem::MAP_CUSTOM);
        EXPECT_EQ(read->getTableName(), L"users");
        EXPECT_EQ(read->getDataSourceName(), L"people");
        EXPECT_EQ(read->getVariableList(), (std::vector<std::wstring> { L"login", L"\u00e2ge" }));
        EXPECT_EQ(read->getConversions(),
            (std::map<std::wstring, std::int32_t> { { L"age", VariableValueSet::INTEGER }, { L"price", 2 } }));
    }
}

// Read back where the database cannot be reached, the source keeps its settings and columns.
TEST(VariableItemsArchive, OdbcSourceFormIsUnchangedAndLoadsItsSettings)
{
    // Runs once, before the first ODBC source is made.
    test::OdbcTestDatabase::usePrivateConfiguration();
    for (const ArchiveForm form : test::BOTH_FORMS) {
        SCOPED_TRACE(test::formName(form));
        {
            test::TestDocument writer;
            ODBCDataSource source(L"DSN=NoSuchSource;PWD=secret", L"$Sheet1");
            // The column login is added before age and holds two values, so the checks below can
            // tell the order of the names and the loss of the values from what was put in.
            for (const wchar_t* value : { L"ann", L"Zo\u00eb" })
                source.addValue(L"login", value);
            source.addValue(L"age", L"5");
            expectGolden(
                "ODBCDataSource-s1", form, test::storeArchive(form, &writer, [&](CXArchive& ar) { ar.out(&source); }));
        }
        test::TestDocument reader;
        std::unique_ptr<ODBCDataSource> read;
        test::loadArchive(form, goldenBytes("ODBCDataSource-s1", form), &reader, [&](CXArchive& ar) { ar.in(read); });
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(read->getConnectString(), L"DSN=NoSuchSource;PWD=${odbcPassword}");
        EXPECT_EQ(read->getTable(), L"$Sheet1");
        EXPECT_FALSE(read->isLoaded());
        std::vector<std::wstring> columns;
        read->getColumnNames(columns);
        // The names are expected in alphabetical order, not in the order they were added, and they
        // are there although the source is not loaded.
        EXPECT_EQ(columns, (std::vector<std::wstring> { L"age", L"login" }));
        // The columns' values are not kept in the script (their sets do not save values): they
        // come from the database when it can be read.
        EXPECT_EQ(read->getValueCount(L"login"), 0);
    }
}

} // namespace
} // namespace ostrel
