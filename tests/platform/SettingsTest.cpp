/*
 * Checks what callers of Settings rely on: values survive the way through a file, missing or
 * unsuitable ones give the caller's default, and sections and names can be listed and removed.
 * Each test works in its own temporary folder. Changes go to memory first and reach the file
 * through sync or when the object is destroyed, so the tests do one of these before they look at
 * the file through a new object. Failures to write come out of sync as an exception.
 */
#include "platform/settings/Settings.h"

#include "base/GenericException.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

namespace ostrel::settings {
namespace {

using test::TempDir;

TEST(Settings, RoundTripsValuesThroughTheFile)
{
    const TempDir dir;
    const auto file = dir.file("Ostrel.ini");
    {
        Settings settings(file);
        settings.setString(SECTION_SETTINGS, L"Log File", L"/var/log/ostrel é.log");
        settings.setString(SECTION_SETTINGS, L"Empty", L"");
        settings.setInt(SECTION_SETTINGS, L"Log Threshold", 2);
        settings.setInt(SECTION_MAIN_WINDOW, L"Left", -120);
        // Backslashes, a semicolon and '=' all mean something in an INI file, so this path comes
        // back whole only if writing and reading agree on how to escape them.
        settings.setString(SECTION_INSTALLATION, L"Path", L"C:\\Program Files\\Ostrel; with = signs");
    } // written on destruction
    ASSERT_TRUE(std::filesystem::exists(file));

    const Settings reread(file);
    EXPECT_EQ(reread.getString(SECTION_SETTINGS, L"Log File"), L"/var/log/ostrel é.log");
    // The default passed here tells the two cases apart: a stored empty text has to come back
    // empty and must not count as missing.
    EXPECT_EQ(reread.getString(SECTION_SETTINGS, L"Empty", L"default"), L"");
    EXPECT_EQ(reread.getInt(SECTION_SETTINGS, L"Log Threshold", 9), 2);
    EXPECT_EQ(reread.getInt(SECTION_MAIN_WINDOW, L"Left"), -120);
    EXPECT_EQ(reread.getString(SECTION_INSTALLATION, L"Path"), L"C:\\Program Files\\Ostrel; with = signs");
    // Numbers are kept as text, so one set with setInt can be read with getString as well.
    EXPECT_EQ(reread.getString(SECTION_SETTINGS, L"Log Threshold"), L"2");
}

TEST(Settings, GivesDefaultsForMissingOrUnreadableValues)
{
    const TempDir dir;
    Settings settings(dir.file("Ostrel.ini"));
    settings.setString(SECTION_SETTINGS, L"Width", L"wide");
    settings.setString(SECTION_SETTINGS, L"Huge", L"99999999999");
    struct Case {
        std::wstring_view section, name;
        int expected;
    };
    // Four ways to end at the default 7: a missing name, a missing section, a text that is no
    // number, and 99999999999, which is more than an int can hold.
    for (const Case& c : { Case { SECTION_SETTINGS, L"Missing", 7 }, Case { L"No Such Section", L"Width", 7 },
             Case { SECTION_SETTINGS, L"Width", 7 }, Case { SECTION_SETTINGS, L"Huge", 7 } }) {
        SCOPED_TRACE(std::string(c.name.begin(), c.name.end()));
        EXPECT_EQ(settings.getInt(c.section, c.name, 7), c.expected);
    }
    EXPECT_EQ(settings.getString(SECTION_SETTINGS, L"Missing", L"fallback"), L"fallback");
    EXPECT_FALSE(settings.contains(SECTION_SETTINGS, L"Missing"));
    EXPECT_TRUE(settings.contains(SECTION_SETTINGS, L"Width"));
    // The same name in another section is another value.
    EXPECT_FALSE(settings.contains(SECTION_MAIN_WINDOW, L"Width"));
}

TEST(Settings, ListsAndRemovesByGroup)
{
    const TempDir dir;
    Settings settings(dir.file("Ostrel.ini"));
    settings.setInt(SECTION_MAIN_WINDOW, L"Top", 1);
    settings.setInt(SECTION_MAIN_WINDOW, L"Left", 2);
    settings.setInt(SECTION_MAIN_WINDOW, L"Width", 3);
    settings.setString(SECTION_SETTINGS, L"Proxy", L"none");
    settings.setString(SECTION_INSTALLATION, L"Path", L"/opt/ostrel");
    // Lists come back sorted, not in the order of setting: Main Window was set first but stands
    // second.
    EXPECT_EQ(settings.getSections(), (std::vector<std::wstring> { L"Installation", L"Main Window", L"Settings" }));
    EXPECT_EQ(settings.getNames(SECTION_MAIN_WINDOW), (std::vector<std::wstring> { L"Left", L"Top", L"Width" }));
    EXPECT_TRUE(settings.getNames(L"Nothing").empty());

    settings.remove(SECTION_MAIN_WINDOW, L"Top");
    EXPECT_EQ(settings.getNames(SECTION_MAIN_WINDOW), (std::vector<std::wstring> { L"Left", L"Width" }));
    // With its last names removed the section itself is gone, also for an object that opens the
    // file after the sync.
    settings.removeSection(SECTION_MAIN_WINDOW);
    settings.sync();
    const Settings other(dir.file("Ostrel.ini"));
    EXPECT_EQ(other.getSections(), (std::vector<std::wstring> { L"Installation", L"Settings" }));
    EXPECT_EQ(other.getString(SECTION_SETTINGS, L"Proxy"), L"none");
}

TEST(Settings, SharesAFileBetweenObjectsAfterSync)
{
    const TempDir dir;
    Settings writer(dir.file("Ostrel.ini"));
    // Opened before the value is set, so it has to pick up the change without being made anew.
    Settings reader(dir.file("Ostrel.ini"));
    writer.setInt(SECTION_SETTINGS, L"Run Count", 5);
    writer.sync();
    reader.sync();
    EXPECT_EQ(reader.getInt(SECTION_SETTINGS, L"Run Count"), 5);
}

TEST(Settings, ReportsAnUnwritableFileAndKnowsItsDefaultPlace)
{
    const TempDir dir;
    test::writeFileBytes(dir.file("plain-file"), "x");
    // The parent of this path is a plain file, so no folder can be made there. That makes the save
    // fail for any user, root included, which taking away write permission would not.
    Settings settings(dir.file("plain-file") / "Ostrel.ini");
    settings.setInt(SECTION_SETTINGS, L"Value", 1);
    EXPECT_THROW(settings.sync(), GenericException);

    const std::filesystem::path place = Settings::defaultFilePath();
    EXPECT_EQ(place.filename(), "Ostrel.ini");
    EXPECT_EQ(place.parent_path().filename(), "Ostrel Software");
}

} // namespace
} // namespace ostrel::settings
