/*
 * Runs the preference store against a settings file in a temporary folder. Settings wraps the
 * file, and Preferences sits on it with pages of named, typed bindings: load() fills the bindings
 * from the settings, the getters and setters work on the bindings only, and save() writes them
 * back. So a store has to be loaded before its values say anything about the file. The table below
 * drives the tests of names, defaults and the round trip, while later tests build small cases for
 * lookup order, the one default written at construction, and a save that fails.
 */
#include "app/shell/Preferences.h"
#include "app/shell/PreferenceTable.h"
#include "base/GenericException.h"
#include "base/Text.h"
#include "platform/settings/Settings.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cwchar>
#include <set>

namespace ostrel {
namespace {

using settings::SECTION_SETTINGS;
using settings::Settings;

// One row for each bound preference, in page and table order. The default counts for Int rows
// only; String rows carry 0 there and are expected to read as empty text.
struct Expected {
    const wchar_t* page;
    const wchar_t* name;
    PreferenceKind kind;
    int defaultValue;
};

constexpr auto I = PreferenceKind::Int;
constexpr auto S = PreferenceKind::String;

// Written out independently of the program's table, so a misspelt name, a wrong default or a
// preference on the wrong page fails here.
const Expected EXPECTED[] = {
    { L"General", L"Start Page", S, 0 },
    { L"General", L"Load Previous", I, 0 },
    { L"General", L"Summary Style Sheet", S, 0 },
    { L"General", L"Show Summary Descriptions", I, 0 },
    { L"General", L"Enable Custom User Agent", I, 0 },
    { L"General", L"Custom User Agent", S, 0 },
    { L"General", L"Undo Levels", I, 10 }, // bound with 0; a fresh store writes 10 before loading
    { L"General", L"XMLHttpRequest Interception", I, 1 },
    { L"General", L"Automation Allowed Origins", S, 0 },
    { L"General", L"Root Item Type", I, 0 },
    { L"General", L"Enable Recording on Startup", I, 1 },
    { L"General", L"Synchronize URL Bar", I, 1 },
    { L"General", L"Auto-Detect Plugins", I, 1 },
    { L"General", L"Save Responses", I, 2 },
    { L"General", L"MRU Size", I, 5 },
    { L"General", L"Update Checks", I, 0 }, // off: no contact without the user's consent
    { L"General", L"Update Server", S, 0 },
    { L"Playing", L"Show Statistics In Tree", I, 0 },
    { L"Playing", L"Play Delay", I, 0 },
    { L"Playing", L"Suppress Popups", I, 0 },
    { L"Playing", L"Suppress JScript Errors", I, 0 },
    { L"Playing", L"Force Resynchronization", I, 0 },
    { L"Playing", L"Register Popups", I, 0 },
    { L"Playing", L"Disable Response Recording", I, 0 },
    { L"Playing", L"Enable Direct Downloads", I, 0 },
    { L"Playing", L"Results Listener Port", I, 16452 },
    { L"Playing", L"Results Listener Host", S, 0 },
    { L"Playing", L"Incomplete Page Quiescence Time", I, 3500 },
    { L"Playing", L"Maximum Response Body Size", I, 64 * 1024 * 1024 },
    { L"Playing", L"Dismiss Print Dialogs", I, 0 },
    { L"Playing", L"Enable Advanced Tracing", I, 0 },
    { L"Programs", L"Editor Path", S, 0 },
    { L"Programs", L"Diff Program", S, 0 },
    { L"Programs", L"Diff Capture Output", I, 0 },
    { L"Programs", L"SMTP Server", S, 0 },
    { L"Programs", L"SMTP From Address", S, 0 },
    { L"Programs", L"SMTP Display Name", S, 0 },
    { L"Recording", L"Record JavaScript Requests", I, 0 },
    { L"Recording", L"Record Passive Navigations", I, 1 },
    { L"Recording", L"Record Passive Navigation Timeout", I, 500 },
    { L"Recording", L"Maximum Capture Size", I, 1572863 },
    { L"Recording", L"Record XHR Requests", I, 1 },
    { L"Recording", L"Record Filters", S, 0 },
    { L"Recording", L"Auto Mask Form Fields", I, 0 },
    { L"Developer Settings", L"Document Root", S, 0 },
    { L"Developer Settings", L"Server Log File Location", S, 0 },
    { L"Developer Settings", L"Enable Server Log Capture", I, 0 },
    { L"Developer Settings", L"Label Manual Screen Shots", I, 1 },
    { L"Developer Settings", L"Legacy Report XML", I, 0 },
    { L"Logging", L"Enable Logging", I, 0 },
    { L"Logging", L"Logfile Location", S, 0 },
    { L"Logging", L"Log Threshold", I, 0 },
};

// A value of the right kind that differs from every default.
std::wstring changedText(const Expected& e) { return std::wstring(L"v \u00e9\u4e2d ") + e.name; }
// The name's length is mixed in so that most values differ from each other and a value landing
// under another name is likely to show. "MRU Size" gives 5 + 1000 + 8 = 1013. It is not unique:
// "Register Popups" and "Suppress Popups" both give 1015.
int changedInt(const Expected& e) { return e.defaultValue + 1000 + static_cast<int>(std::wcslen(e.name)); }

TEST(PreferenceTable, HoldsEveryPreferenceOnItsPageInOrder)
{
    const auto pages = prefs::pageDefinitions();
    const std::pair<int, const wchar_t*> expectedPages[]
        = { { 145, L"General" }, { 159, L"Playing" }, { 225, L"Programs" }, { 413, L"Recording" },
              { 255, L"Variables" }, { 158, L"Developer Settings" }, { 242, L"Logging" } };
    // This has to stop the test on a mismatch, because the loop indexes both lists with the same i
    // and would run past the end of the shorter one.
    ASSERT_EQ(pages.size(), std::size(expectedPages));
    for (std::size_t i = 0; i < pages.size(); ++i) {
        EXPECT_EQ(pages[i].dialogId, expectedPages[i].first);
        EXPECT_EQ(pages[i].caption, expectedPages[i].second);
    }

    // The pages hold the bindings in table order, and no page binds a name twice.
    test::TempDir dir;
    Settings settings(dir.file("prefs.ini"));
    Preferences store(settings);
    std::vector<std::pair<std::wstring, std::wstring>> bound; // page caption, name
    for (const auto& page : store.getPages()) {
        for (const auto& binding : page->getBindings())
            bound.emplace_back(page->getCaption(), binding->getName());
    }
    ASSERT_EQ(bound.size(), std::size(EXPECTED));
    // The set spans all pages, so this is stricter than a check page by page: insert() reports
    // false for a name already seen on another page too.
    std::set<std::wstring> names;
    for (const auto& entry : bound)
        EXPECT_TRUE(names.insert(entry.second).second) << toUtf8(entry.second);
    for (std::size_t i = 0; i < bound.size(); ++i) {
        SCOPED_TRACE(toUtf8(EXPECTED[i].name));
        EXPECT_EQ(bound[i].first, EXPECTED[i].page);
        EXPECT_EQ(bound[i].second, EXPECTED[i].name);
    }
    // This page is in the page list but adds nothing to the bindings collected above, which is why
    // the table has no row for it.
    EXPECT_TRUE(store.findPage(L"Variables")->getBindings().empty());
}

TEST(Preferences, EveryPreferenceReadsItsDefaultFromAnEmptyFile)
{
    test::TempDir dir;
    Settings settings(dir.file("prefs.ini"));
    Preferences store(settings);
    store.load();
    for (const Expected& e : EXPECTED) {
        SCOPED_TRACE(toUtf8(e.name));
        if (e.kind == I) {
            // The fallback -12345 is no preference's default, so a name that nobody answers cannot
            // pass for one that returned its default.
            EXPECT_EQ(store.getInt(e.name, -12345), e.defaultValue);
            // The wrong kind is not an answer: the asker's default and the empty text.
            EXPECT_EQ(store.getString(e.name), L"");
        } else {
            EXPECT_EQ(store.getString(e.name), L"");
            // With a fallback the asker gets it back, here 7; without one the answer is 0.
            EXPECT_EQ(store.getInt(e.name, 7), 7);
            EXPECT_EQ(store.getInt(e.name), 0);
        }
    }
}

TEST(Preferences, EveryPreferenceSurvivesSaveAndLoadThroughTheFile)
{
    test::TempDir dir;
    const auto file = dir.file("prefs.ini");
    {
        // The first store and its Settings live only in this block, so what the second pair reads
        // further down can only have come through the file.
        Settings settings(file);
        Preferences store(settings);
        store.load();
        for (const Expected& e : EXPECTED) {
            SCOPED_TRACE(toUtf8(e.name));
            // Both setters report whether a page took the value, so false here means that no page
            // binds the name with this kind.
            EXPECT_TRUE(e.kind == I ? store.setInt(e.name, changedInt(e)) : store.setString(e.name, changedText(e)));
        }
        store.save();
    }
    Settings settings(file);
    Preferences store(settings);
    for (const Expected& e : EXPECTED) {
        // Before load() the pages hold the bound defaults (0 for "Undo Levels").
        if (e.kind == I) {
            // The name is wrapped in a view because comparing two wide character pointers with ==
            // would compare addresses, not text.
            EXPECT_EQ(store.getInt(e.name, -1), std::wstring_view(e.name) == L"Undo Levels" ? 0 : e.defaultValue);
        }
    }
    store.load();
    for (const Expected& e : EXPECTED) {
        SCOPED_TRACE(toUtf8(e.name));
        if (e.kind == I) {
            EXPECT_EQ(store.getInt(e.name, -1), changedInt(e));
            // Reads past the store, straight from the settings, to show that the preference is
            // kept under its plain name in the one shared section, without its page.
            EXPECT_EQ(settings.getInt(SECTION_SETTINGS, e.name, -1), changedInt(e)); // one value per name
        } else {
            EXPECT_EQ(store.getString(e.name), changedText(e));
            EXPECT_EQ(settings.getString(SECTION_SETTINGS, e.name), changedText(e));
        }
    }
}

TEST(Preferences, RecordFiltersKeepTheirSeparatorAndSpecialCharactersInTheFile)
{
    test::TempDir dir;
    const auto file = dir.file("prefs.ini");
    // The text holds characters that often mean something in a settings file (semicolon, equals
    // sign, quotes, hash) and ends in a space and a tab, which a reader that trims lines would
    // lose. The separator between the filters is a constant of the program and must come back
    // unchanged too.
    const std::wstring filters = std::wstring(L".*\\.gif$") + prefs::RECORD_FILTERS_SEPARATOR
        + L"^https?://ads\\.[a-z]+/;x=1,y=\"2\"" + prefs::RECORD_FILTERS_SEPARATOR + L"[=%#] \t";
    {
        Settings settings(file);
        Preferences store(settings);
        ASSERT_TRUE(store.setString(prefs::RECORD_FILTERS, filters));
        store.save();
    }
    Settings settings(file);
    Preferences store(settings);
    store.load();
    EXPECT_EQ(store.getString(prefs::RECORD_FILTERS), filters);
}

TEST(Preferences, UnknownNamesAndWrongKindsGetTheAskersDefault)
{
    test::TempDir dir;
    Settings settings(dir.file("prefs.ini"));
    settings.setString(SECTION_SETTINGS, L"MaxCachedRequests", L"9"); // in the file, but bound by no page
    Preferences store(settings);
    store.load();

    EXPECT_EQ(store.getInt(L"Start Page", 7), 7); // bound as text
    EXPECT_EQ(store.getString(L"MaxCachedRequests"), L"");
    EXPECT_EQ(store.getInt(L"MaxCachedRequests", 6), 6);
    EXPECT_EQ(store.getInt(L"MaxCachedRequests"), 0);
    EXPECT_EQ(store.getInt(L"mru size", 3), 3); // names are case-sensitive
    EXPECT_EQ(store.getInt(L"MRU Size ", 3), 3);
    // A refused setter returns false and changes nothing: the two reads after these calls still
    // give the defaults, empty text and 5.
    EXPECT_FALSE(store.setInt(L"Start Page", 1));
    EXPECT_FALSE(store.setString(L"MRU Size", L"9"));
    EXPECT_FALSE(store.setInt(L"MaxCachedRequests", 1));
    EXPECT_EQ(store.getString(L"Start Page"), L"");
    EXPECT_EQ(store.getInt(L"MRU Size"), 5);

    PreferenceSource& source = store; // the library's view answers the same
    EXPECT_EQ(source.getInt(L"MaxCachedRequests", 6), 6);
    EXPECT_EQ(source.getInt(L"Results Listener Port"), 16452);
}

TEST(Preferences, TheFirstPageThatBindsTheNameWithTheAskedKindAnswers)
{
    test::TempDir dir;
    Settings settings(dir.file("prefs.ini"));
    // Pages are asked in the order they are added here, and a page that binds the name with the
    // other kind is passed over. "Shared" as an Int therefore skips the first page and finds 42 on
    // the second.
    std::vector<std::unique_ptr<PreferencePage>> pages;
    pages.push_back(std::make_unique<PreferencePage>(1, L"First"));
    pages.back()->registerString(L"Shared");
    pages.back()->registerInt(L"Twice", 1);
    pages.back()->registerInt(L"Twice", 99); // a second binding of a name on one page is never reached
    pages.push_back(std::make_unique<PreferencePage>(2, L"Second"));
    pages.back()->registerInt(L"Shared", 42);
    pages.back()->registerInt(L"Twice", 2);
    pages.back()->registerString(L"Text");
    pages.push_back(std::make_unique<PreferencePage>(3, L"Third"));
    pages.back()->registerString(L"Text");
    // The pages now belong to the store, so the test reaches them through findPage() from here on.
    Preferences store(settings, std::move(pages));

    EXPECT_EQ(store.getInt(L"Shared", -1), 42); // "First" binds it as text and does not answer
    EXPECT_EQ(store.getString(L"Shared"), L"");
    EXPECT_EQ(store.getInt(L"Twice", -1), 1);
    // Setting follows the same order as getting and stops at the first page that takes the value:
    // the second page gets the text, and the third, which binds the same name, stays empty.
    ASSERT_TRUE(store.setString(L"Text", L"to the second"));
    EXPECT_EQ(store.getString(L"Text"), L"to the second");
    std::wstring third;
    ASSERT_TRUE(store.findPage(L"Third")->getString(L"Text", third));
    EXPECT_EQ(third, L"");
    ASSERT_TRUE(store.setInt(L"Twice", 5));
    int second = 0;
    // A page's own getter returns whether it binds the name and puts the value in the argument.
    // The 5 went to the first page, so this one still holds 2.
    ASSERT_TRUE(store.findPage(L"Second")->getInt(L"Twice", second));
    EXPECT_EQ(second, 2);
    EXPECT_EQ(store.findPage(L"Missing"), nullptr);
}

TEST(Preferences, UndoLevelsBecomesTenOnlyWhenAbsent)
{
    test::TempDir dir;
    {
        Settings settings(dir.file("fresh.ini"));
        Preferences store(settings);
        // Building the store is what puts the 10 into the settings. The binding itself still holds
        // its own default, 0, until load() copies the 10 over.
        EXPECT_EQ(settings.getInt(SECTION_SETTINGS, L"Undo Levels", -1), 10); // written before load()
        EXPECT_EQ(store.getInt(L"Undo Levels", -1), 0);
        store.load();
        EXPECT_EQ(store.getInt(L"Undo Levels", -1), 10);
    }
    Settings settings(dir.file("zero.ini"));
    // The key must exist before the store is built, since the constructor decides then whether to
    // fill it in. A stored 0 counts as present and is not replaced.
    settings.setInt(SECTION_SETTINGS, L"Undo Levels", 0);
    Preferences store(settings);
    store.load();
    EXPECT_EQ(store.getInt(L"Undo Levels", -1), 0);
}

TEST(Preferences, ChangesReachTheFileOnlyOnSaveAndSaveWritesBackUnchangedValues)
{
    test::TempDir dir;
    const auto file = dir.file("prefs.ini");
    {
        Settings settings(file);
        settings.setInt(SECTION_SETTINGS, L"Suppress Popups", 1);
        settings.setString(SECTION_SETTINGS, L"Editor Path", L"/usr/bin/vi");
    }
    Settings settings(file);
    Preferences store(settings);
    store.load();
    ASSERT_TRUE(store.setInt(L"Suppress Popups", 0));
    // A second view of the same file, playing another program. It calls sync() before each read so
    // that it compares what is in the file at that moment.
    Settings other(file);
    other.sync();
    EXPECT_EQ(other.getInt(SECTION_SETTINGS, L"Suppress Popups", -1), 1);

    // Someone else changes the file; save() writes what the store holds, as closing the sheet does.
    other.setString(SECTION_SETTINGS, L"Editor Path", L"/usr/bin/emacs");
    other.sync();
    // The store loaded /usr/bin/vi earlier and does not look at the file again before writing, so
    // the other view's /usr/bin/emacs is overwritten although nobody changed that preference here.
    store.save();
    other.sync();
    EXPECT_EQ(other.getInt(SECTION_SETTINGS, L"Suppress Popups", -1), 0);
    EXPECT_EQ(other.getString(SECTION_SETTINGS, L"Editor Path"), L"/usr/bin/vi");
}

TEST(Preferences, SaveThatCannotWriteTheFileThrowsAndKeepsTheValues)
{
    test::TempDir dir;
    // A plain file takes the place of the parent folder, so the settings file cannot be created
    // whatever rights the test runs with.
    test::writeFileBytes(dir.file("not a folder"), "x");
    Settings settings(dir.file("not a folder") / "prefs.ini");
    Preferences store(settings);
    // Loading must get through without the file: only the save is expected to throw. Afterwards
    // the 9 is still in the store, so a caller can report the failure without losing the user's
    // change.
    store.load();
    ASSERT_TRUE(store.setInt(L"MRU Size", 9));
    EXPECT_THROW(store.save(), GenericException);
    EXPECT_EQ(store.getInt(L"MRU Size"), 9);
}

} // namespace
} // namespace ostrel
