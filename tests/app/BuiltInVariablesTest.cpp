/*
 * Checks that a map of named variables survives being stored as an XML file, and what loading and
 * saving do when that file is absent, hand written, damaged or impossible to write. Most cases
 * follow one path: a BuiltInVariables is built on a path in a temporary folder, load() answers
 * Defaults, Loaded or Damaged, the map may be changed, and save() writes it for a second object to
 * read back. Comparisons go through plain records, since the map holds pointers. The last case
 * leaves the map out and runs the archive writer and reader over string streams.
 */
#include "app/shell/BuiltInVariables.h"
#include "app/shell/VariablesFile.h"
#include "base/Text.h"
#include "core/model/Variable.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

namespace ostrel {
namespace {

namespace fs = std::filesystem;

// The records come out in the map's own order, so expected lists must be written in name order.
// Capitals sort before small letters: VIEWSTATE stands ahead of host and jsessionid.
std::vector<BuiltInVariableRecord> recordsOf(const BuiltInVariables::Map& map)
{
    std::vector<BuiltInVariableRecord> records;
    for (const auto& [name, variable] : map) {
        // The name is held twice, as the key and inside the variable. An entry filed under another
        // name fails here for whichever test called. It is an EXPECT because GoogleTest's ASSERT
        // macros cannot be used in a function that returns a value.
        EXPECT_EQ(name, variable->getName());
        records.push_back(BuiltInVariables::toRecord(*variable));
    }
    return records;
}

fs::path fixture(const char* name) { return test::fixturesDir() / "variables" / name; }

// The file's bytes with the first occurrence of `from` replaced.
std::string replaced(const fs::path& file, const std::string& from, const std::string& to)
{
    std::string bytes = test::readFileBytes(file);
    const auto at = bytes.find(from);
    // If the fixture is edited so that the pattern no longer occurs, this fails the test;
    // otherwise the case would quietly run on undamaged bytes.
    EXPECT_NE(at, std::string::npos) << from;
    // With npos as its position, replace() would throw std::out_of_range, so a pattern that was
    // not found gives the bytes back unchanged.
    return at == std::string::npos ? bytes : bytes.replace(at, from.size(), to);
}

TEST(BuiltInVariables, MissingFileGivesTheTwoAutomaticDefaultsAndStaysMissing)
{
    test::TempDir dir;
    // Neither the folder nor the file exists. The last two checks of this test show that
    // constructing and loading create neither of them.
    BuiltInVariables variables(dir.file("Ostrel Data") / "variables.xml");
    ASSERT_EQ(variables.load(), BuiltInVariables::LoadOutcome::Defaults);
    const std::vector<BuiltInVariableRecord> expected = {
        { L"VIEWSTATE", L"", L"name=\"__VIEWSTATE\" value=\"([^\"]*)\"", true, false, true },
        { L"jsessionid", L"", L";jsessionid=([-_0-9A-Za-z]*)", true, false, true },
    };
    EXPECT_EQ(recordsOf(variables.getVariables()), expected);
    EXPECT_TRUE(variables.getLastError().empty());
    EXPECT_FALSE(fs::exists(variables.getFilePath()));
    EXPECT_FALSE(fs::exists(dir.file("Ostrel Data")));
}

TEST(BuiltInVariables, SavedVariablesLoadBackAsTheyWereAndOnlyTheUserCanReadTheFile)
{
    test::TempDir dir;
    const fs::path file = dir.file("Ostrel Data") / "variables.xml"; // the folder is made on saving
    BuiltInVariables saved(file);
    ASSERT_EQ(saved.load(), BuiltInVariables::LoadOutcome::Defaults);
    // The texts probe the XML escaping: markup characters and quotes, both kinds of line end,
    // outer blanks, characters beyond ASCII and beyond 16 bits, and empty strings. Each of the
    // three flags is set alone in one record, so two flags swapped while storing would show up.
    const std::vector<BuiltInVariableRecord> added = {
        { L"password", L"p@ss <&> \"w\u00f6rd\"", L"", false, true, false },
        { L"multi", L"first\r\nsecond\n  indented  ", L"(a|b)+", true, false, false },
        { L"\u540d\u524d", L"\u5024 \U0001F600", L"x=([^&]*)&", false, false, true },
        { L"empty", L"", L"", false, false, false },
    };
    for (const auto& record : added)
        saved.getVariables()[record.name] = BuiltInVariables::fromRecord(record);
    ASSERT_TRUE(saved.save()) << toUtf8(saved.getLastError());
    // The mask leaves the nine permission bits and drops set-id and sticky bits; what remains must
    // be exactly 0600.
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);

    BuiltInVariables loaded(file);
    ASSERT_EQ(loaded.load(), BuiltInVariables::LoadOutcome::Loaded);
    // Compared with the saved map rather than with `added`, so that the two defaults are covered
    // as well.
    EXPECT_EQ(recordsOf(loaded.getVariables()), recordsOf(saved.getVariables()));
    ASSERT_EQ(loaded.getVariables().size(), 6u); // the two defaults were stored like the others
    for (const auto& [name, variable] : loaded.getVariables())
        EXPECT_TRUE(variable->getFromBuiltIn()) << toUtf8(name);

    // A second save replaces the file and keeps it private.
    loaded.getVariables().erase(L"empty");
    ASSERT_TRUE(loaded.save());
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    BuiltInVariables again(file);
    ASSERT_EQ(again.load(), BuiltInVariables::LoadOutcome::Loaded);
    EXPECT_EQ(again.getVariables().count(L"empty"), 0u);
    EXPECT_EQ(again.getVariables().size(), 5u);
    // The += appends to the file name itself, giving variables.xml.bak. No backup is expected,
    // since the file being replaced had loaded undamaged.
    EXPECT_FALSE(fs::exists(fs::path(file) += ".bak"));
}

TEST(BuiltInVariables, HandWrittenFilesOfBothClassVersionsLoad)
{
    struct Case {
        const char* file;
        std::vector<BuiltInVariableRecord> expected; // in name order
    };
    const Case cases[] = {
        // A masked variable, a null pointer (skipped) and a name stored twice (the later wins).
        { "version1.xml",
            { { L"password", L"s3cr&t", L"", false, true, false },
                { L"token", L"later", L";token=(\\w+)", false, false, true } } },
        // Before "autoUpdate" was stored, only the two names of the defaults were automatic.
        { "version0.xml",
            { { L"VIEWSTATE", L"", L"name=\"__VIEWSTATE\" value=\"([^\"]*)\"", true, false, true },
                { L"host", L"example.org", L"Host: (.*)", true, false, false },
                { L"jsessionid", L"", L";jsessionid=([-_0-9A-Za-z]*)", true, false, true } } },
    };
    for (const Case& c : cases) {
        // Names the fixture in each failure message, as both files run through the same
        // assertions.
        SCOPED_TRACE(c.file);
        BuiltInVariables variables(fixture(c.file));
        ASSERT_EQ(variables.load(), BuiltInVariables::LoadOutcome::Loaded) << toUtf8(variables.getLastError());
        EXPECT_EQ(recordsOf(variables.getVariables()), c.expected);
    }
}

TEST(BuiltInVariables, DamagedFileKeepsWhatWasReadAndIsBackedUpBeforeItIsReplaced)
{
    test::TempDir dir;
    // `kept` holds the names that were read before the damage, in map order. An empty list means
    // an empty map: after a damaged load the defaults do not stand in for what was lost.
    struct Case {
        const char* name;
        std::string bytes;
        std::vector<std::wstring> kept;
    };
    const Case cases[] = {
        { "truncated", test::readFileBytes(fixture("damaged.xml")), { L"password", L"token" } },
        { "unclosed root",
            [] {
                // Cuts the closing root tag just before its final '>'. Both variables are complete
                // by then, which is why both are kept.
                std::string bytes = test::readFileBytes(fixture("version1.xml"));
                return bytes.substr(0, bytes.rfind("</boost_serialization>")) + "</boost_serialization";
            }(),
            { L"password", L"token" } },
        // Each of these once made the reader crash or read out of bounds.
        { "class id never registered", replaced(fixture("version1.xml"), "class_id=\"0\"", "class_id=\"1\""), {} },
        { "class id of the text",
            replaced(fixture("version1.xml"), "class_id_reference=\"0\" object_id=\"_1\"",
                "class_id_reference=\"1\" object_id=\"_1\""),
            { L"password" } },
        { "longer end tag", replaced(fixture("version1.xml"), "password</value>", "password</valuevalue>"), {} },
        { "very long end tag",
            replaced(fixture("version1.xml"), "password</value>", "password</" + std::string(300, 'v') + ">"), {} },
        { "archive version beyond 16 bits",
            replaced(fixture("version1.xml"), "signature=\"serialization::archive\" version=\"",
                "signature=\"serialization::archive\" version=\"70000"),
            {} },
        { "not xml", "var_count=2\njsessionid\n", {} },
        { "empty", "", {} },
        { "wrong root", "<?xml version=\"1.0\"?>\n<variables><var_count>1</var_count></variables>\n", {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = dir.file(std::string(c.name) + ".xml");
        test::writeFileBytes(file, c.bytes);
        BuiltInVariables variables(file);
        ASSERT_EQ(variables.load(), BuiltInVariables::LoadOutcome::Damaged);
        std::vector<std::wstring> kept;
        for (const auto& entry : variables.getVariables())
            kept.push_back(entry.first);
        EXPECT_EQ(kept, c.kept);
        // A search that starts at position 0 and runs backwards can match at the very beginning
        // alone, so this is a starts-with test. The size check after it demands a reason behind
        // the prefix.
        EXPECT_EQ(variables.getLastError().rfind(L"Unable to load built in variables: ", 0), 0u)
            << toUtf8(variables.getLastError());
        EXPECT_GT(variables.getLastError().size(), std::wstring_view(L"Unable to load built in variables: ").size());
        EXPECT_EQ(test::readFileBytes(file), c.bytes); // loading never writes

        // Applying the page afterwards keeps the user's damaged file beside the new one.
        variables.getVariables()[L"added"] = BuiltInVariables::fromRecord({ L"added", L"1", L"", false, false, false });
        ASSERT_TRUE(variables.save()) << toUtf8(variables.getLastError());
        EXPECT_EQ(test::readFileBytes(fs::path(file) += ".bak"), c.bytes);
        BuiltInVariables reloaded(file);
        ASSERT_EQ(reloaded.load(), BuiltInVariables::LoadOutcome::Loaded);
        // What was kept plus "added": 2 + 1 for the truncated file, 0 + 1 for the empty one. The
        // defaults do not return here either.
        EXPECT_EQ(reloaded.getVariables().size(), c.kept.size() + 1);
    }
}

TEST(BuiltInVariables, FailedSaveLogsAndKeepsTheMap)
{
    test::TempDir dir;
    // A plain file stands where the folder should be, so the folder cannot be made. Loading still
    // gives the defaults, because no variables file exists at that path.
    test::writeFileBytes(dir.file("not a folder"), "x");
    BuiltInVariables variables(dir.file("not a folder") / "variables.xml");
    ASSERT_EQ(variables.load(), BuiltInVariables::LoadOutcome::Defaults);
    EXPECT_FALSE(variables.save());
    EXPECT_EQ(variables.getLastError().rfind(L"Unable to save built in variables: ", 0), 0u)
        << toUtf8(variables.getLastError());
    EXPECT_EQ(variables.getVariables().size(), 2u);
    // A save must not clear its way by removing or overwriting the file that blocks it.
    EXPECT_EQ(test::readFileBytes(dir.file("not a folder")), "x");
}

TEST(BuiltInVariables, FailedFirstSaveLeavesNoEmptyFileThatWouldHideTheDefaults)
{
    test::TempDir dir;
    // The longest name a folder takes: the file itself can be made, the replacement written
    // beside it (the name with a dot and a unique suffix) cannot, whoever runs the test.
    const fs::path file = dir.file(std::string(255, 'v'));
    BuiltInVariables variables(file);
    ASSERT_EQ(variables.load(), BuiltInVariables::LoadOutcome::Defaults);
    EXPECT_FALSE(variables.save());
    // A file left behind, even an empty one, would turn the next load() from Defaults into
    // Damaged, as the "empty" case above shows.
    EXPECT_FALSE(fs::exists(file));
    EXPECT_EQ(variables.load(), BuiltInVariables::LoadOutcome::Defaults);
}

TEST(VariablesFile, SharedAndNullPointersAreReadBackWithoutDoubleOwnership)
{
    const BuiltInVariableRecord shared { L"a", L"1", L"e", true, true, true };
    const BuiltInVariableRecord other { L"b", L"2", L"", false, false, false };
    std::ostringstream out;
    // Four entries go in: one object twice, a null pointer and a second object.
    writeVariablesArchive(out, { &shared, nullptr, &other, &shared });
    // Boost stores the repeated object as a reference to the first.
    EXPECT_NE(out.str().find("object_id_reference=\"_0\""), std::string::npos);
    // The stored count includes the null and the repeat, though just three records come back.
    EXPECT_NE(out.str().find("<var_count>4</var_count>"), std::string::npos);

    std::istringstream in(out.str());
    std::vector<BuiltInVariableRecord> read;
    // The callback receives each record by value. The repeated reference arrives as a full record
    // of its own and the null is not reported, so 4 - 1 = 3 records are expected.
    readVariablesArchive(in, [&](BuiltInVariableRecord record) { read.push_back(std::move(record)); });
    const std::vector<BuiltInVariableRecord> expected = { shared, other, shared };
    EXPECT_EQ(read, expected);
}

} // namespace
} // namespace ostrel
