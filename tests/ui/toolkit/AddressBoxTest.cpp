// The address box and its history folder: order, duplicates, refreshed visits, damaged files,
// clearing, and completion while typing.
#include "ui/toolkit/CUrlCombo.h"
#include "base/GenericException.h"
#include "base/MiscFiles.h"
#include "tests/support/TestSupport.h"
#include "tests/ui/toolkit/ToolkitTestSupport.h"

#include <QCompleter>

#include <gtest/gtest.h>

#include <chrono>

using namespace ostrel;
namespace fs = std::filesystem;

namespace {

// These tests drive UrlHistory and the CUrlCombo built on it against a real folder inside a
// temporary directory. Some write shortcut files with chosen ages and check what loading makes of
// them. Others call addUrl or clearHistory and then compare the combo items, the completer's
// offers and the files left behind. The files are the state that outlives a combo, so a second
// combo on the same directory stands for the next session. Age on disk decides the order after a
// load, which is why the tests set file times by hand.
constexpr wchar_t HISTORY[] = L"Ostrel History";

std::vector<std::wstring> urlsOf(const std::vector<UrlHistory::Entry>& entries)
{
    std::vector<std::wstring> urls;
    for (const auto& entry : entries)
        urls.push_back(entry.url);
    return urls;
}

std::vector<std::wstring> itemsOf(const QComboBox& combo)
{
    std::vector<std::wstring> items;
    for (int i = 0; i < combo.count(); ++i)
        items.push_back(combo.itemText(i).toStdWString());
    return items;
}

// Writes a shortcut with a given age in seconds; equal ages give exactly equal times.
void writeShortcut(const fs::path& folder, const std::string& name, const std::string& content, int age)
{
    // The clock is read once for the whole process. Read anew on each call, it would give two
    // files of age 100 slightly different times, and the tie between b and c below would be lost.
    static const fs::file_time_type now = fs::file_time_type::clock::now();
    fs::create_directories(folder);
    test::writeFileBytes(folder / name, content);
    // Set last, because writing the content stamps the file with the current time.
    fs::last_write_time(folder / name, now - std::chrono::seconds(age));
}

// Counts whatever is in the folder, so a leftover temporary file would show too. The iterator
// throws if the folder does not exist.
std::size_t fileCount(const fs::path& folder)
{
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder))
        ++n;
    return n;
}

} // namespace

// By age the expected order is 20 (ostrel8), 50 (a again), then b and c, which tie at 100 and are
// expected in file name order. The copy of a aged 300 must not appear a second time.
TEST(UrlHistory, LoadsNewestFirstOnceEachAndPassesOverDamagedFiles)
{
    test::TempDir dir;
    const fs::path folder = dir.path() / "Ostrel History";
    writeShortcut(folder, "ostrel1.url", UrlHistory::shortcutText(L"http://a.test/"), 300);
    writeShortcut(folder, "ostrel2.url", UrlHistory::shortcutText(L"http://b.test/"), 100);
    writeShortcut(folder, "ostrel3.url", UrlHistory::shortcutText(L"http://c.test/"), 100); // same age as b
    writeShortcut(folder, "ostrel4.url", UrlHistory::shortcutText(L"http://a.test/"), 50); // a again, newer
    // The length is passed because the leading NUL would otherwise end the string at once: two
    // control bytes and seven letters make 9.
    writeShortcut(folder, "ostrel5.url", std::string("\0\1garbage", 9), 10);
    writeShortcut(folder, "ostrel6.url", "", 10);
    // The URL key counts only under [InternetShortcut], so this well-formed line in another
    // section must not be picked up.
    writeShortcut(folder, "ostrel7.url", "[Other]\r\nURL=http://wrong.test/\r\n", 10);
    // Its content is valid and its age of 1 would put it first, so only its file name can keep it
    // out.
    writeShortcut(folder, "notes.txt", UrlHistory::shortcutText(L"http://not-history.test/"), 1);
    // Differs from the program's own files in three ways: bare LF line ends, a key before URL, and
    // UTF-8 bytes in the host. The "=" in the query also shows that the value runs on past a
    // second "=".
    writeShortcut(
        folder, "ostrel8.url", "[InternetShortcut]\nIconIndex=0\nURL=http://\xc3\xa9t\xc3\xa9.test/x?y=1\n", 20);

    test::LogCapture log("CUrlCombo");
    UrlHistory history(HISTORY, dir.path());
    EXPECT_EQ(urlsOf(history.load()),
        (std::vector<std::wstring> {
            L"http://été.test/x?y=1", L"http://a.test/", L"http://b.test/", L"http://c.test/" }));
    EXPECT_NE(log.text().find("WARN Unable to get URL for shortcut"), std::string::npos);
}

TEST(UrlHistory, FolderPathOverTheLimitIsRefusedAndAMissingFolderIsEmpty)
{
    test::TempDir dir;
    EXPECT_TRUE(UrlHistory(HISTORY, dir.path()).load().empty());
    // Separators, 211 letters and the 14 of "Ostrel History" add 227 characters to the temporary
    // path. The folder is not created, and a merely missing folder loads as empty, so the
    // exception must come from the length.
    const fs::path deep = dir.path() / std::string(211, 'x');
    EXPECT_THROW((void)UrlHistory(HISTORY, deep).load(), GenericException);
}

TEST(AddressBox, RemembersVisitsWithoutDuplicatesAcrossSessions)
{
    test::application();
    test::TempDir dir;
    const fs::path folder = dir.path() / "Ostrel History";
    {
        CUrlCombo combo(HISTORY, nullptr, dir.path());
        combo.load();
        EXPECT_EQ(combo.count(), 0);
        EXPECT_EQ(combo.currentIndex(), -1);
        EXPECT_EQ(combo.completer(), combo.getCompleter());
        combo.addUrl(L"http://a.test/");
        combo.addUrl(L"http://b.test/page");
        EXPECT_EQ(itemsOf(combo), (std::vector<std::wstring> { L"http://b.test/page", L"http://a.test/" }));
        EXPECT_EQ(fileCount(folder), 2u);
        // Make the first visit the older one on disk, then visit it again without its "/".
        for (const auto& entry : fs::directory_iterator(folder)) {
            // Both files were written moments apart. With a set to an hour old and b to a minute,
            // a can lead in the next session only if the repeat visit renews its file time.
            if (UrlHistory::readShortcut(entry.path()) == L"http://a.test/")
                fs::last_write_time(entry.path(), fs::file_time_type::clock::now() - std::chrono::hours(1));
            else
                fs::last_write_time(entry.path(), fs::file_time_type::clock::now() - std::chrono::minutes(1));
        }
        combo.addUrl(L"http://a.test");
        EXPECT_EQ(fileCount(folder), 2u);
        EXPECT_EQ(combo.count(), 2); // not reordered now
        combo.addUrl(L"http://evil.test/\r\nURL=http://other.test/"); // would add a line to the file
        EXPECT_EQ(fileCount(folder), 2u);
    }
    // The first combo is gone by now, so this one knows only what the files say.
    CUrlCombo next(HISTORY, nullptr, dir.path());
    next.load();
    EXPECT_EQ(itemsOf(next), (std::vector<std::wstring> { L"http://a.test/", L"http://b.test/page" }));
    EXPECT_EQ(next.currentIndex(), 0);
    for (const auto& entry : fs::directory_iterator(folder)) {
        std::string bytes;
        MiscUtils::readFile(entry.path().wstring(), bytes);
        // rfind with position 0 can match only at the start, which makes this a "begins with" test
        // on the raw bytes, CRLF included.
        EXPECT_EQ(bytes.rfind("[InternetShortcut]\r\nURL=http://", 0), 0u) << bytes;
    }
}

TEST(AddressBox, CompletesVisitedAddressesAsTheUserTypes)
{
    test::application();
    test::TempDir dir;
    CUrlCombo combo(HISTORY, nullptr, dir.path());
    combo.load();
    for (const wchar_t* url : { L"http://example.test/one", L"http://other.test/", L"http://example.test/two" })
        combo.addUrl(url);
    struct Case {
        const char* typed;
        QStringList expected;
    };
    // Matching ignores case but starts at the first character, so "example" offers nothing
    // although two addresses contain it.
    const Case cases[] = {
        { "http://ex", { "http://example.test/one", "http://example.test/two" } },
        { "HTTP://OTHER", { "http://other.test/" } },
        { "example", {} },
        { "http://example.test/t", { "http://example.test/two" } },
    };
    QCompleter* completer = combo.getCompleter();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        completer->setCompletionPrefix(QString::fromLatin1(c.typed));
        QStringList offered;
        // setCurrentRow returns false for a row past the last match, which ends the loop. With no
        // match the first call already fails and the list stays empty.
        for (bool more = completer->setCurrentRow(0); more;
             more = completer->setCurrentRow(completer->currentRow() + 1))
            offered.append(completer->currentCompletion());
        // The expected lists are alphabetical, so sorting makes the check independent of the order
        // in which visits were added.
        offered.sort();
        EXPECT_EQ(offered, c.expected);
    }
}

TEST(AddressBox, ClearAsksThenRemovesTheHistoryAndItsSuggestions)
{
    test::application();
    test::TempDir dir;
    const fs::path folder = dir.path() / "Ostrel History";
    CUrlCombo combo(HISTORY, nullptr, dir.path());
    // No load() comes first: addUrl alone has to create the folder and fill the list.
    combo.addUrl(L"http://a.test/");
    {
        test::MessageScript cancel(IDCANCEL);
        combo.clearHistory();
        // An ASSERT, because the next check indexes the first text.
        ASSERT_EQ(cancel.texts().size(), 1u);
        EXPECT_EQ(
            cancel.texts()[0], L"Are you sure you want to clear all your URL history?\r\n\r\nSelect OK to continue.");
    }
    EXPECT_EQ(combo.count(), 1);
    EXPECT_TRUE(fs::exists(folder));
    {
        test::MessageScript ok(IDOK);
        combo.clearHistory();
    }
    EXPECT_EQ(combo.count(), 0);
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_TRUE(combo.getSuggestions().isEmpty());
    // The folder was just removed, so this visit must create it again, and the suggestions must
    // hold the new address alone.
    combo.addUrl(L"http://b.test/");
    EXPECT_EQ(fileCount(folder), 1u);
    EXPECT_EQ(combo.getSuggestions(), QStringList { "http://b.test/" });
}
