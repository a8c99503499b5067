/*
 * Checks the recent-file list: add() and remove() change it and keep it in the settings without a
 * separate save, load() reads it back, and menuText() builds a numbered menu line.
 */
#include "app/shell/RecentFileList.h"

#include "platform/settings/Settings.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

namespace ostrel {
namespace {

using Entries = std::vector<std::wstring>;

TEST(RecentFileList, NewestFirstEachOnceAtMostItsSizeAndKept)
{
    test::TempDir folder;
    settings::Settings settings(folder.file("Ostrel.ini"));
    RecentFileList list(settings, 3);
    list.add(L"/s/a.ox");
    list.add(L"/s/b.ox");
    list.add(L"/s/a.ox"); // moves to the front, listed once
    EXPECT_EQ(list.getEntries(), (Entries { L"/s/a.ox", L"/s/b.ox" }));
    list.add(L"/s/c.ox");
    list.add(L"/s/d.ox"); // the oldest falls off
    EXPECT_EQ(list.getEntries(), (Entries { L"/s/d.ox", L"/s/c.ox", L"/s/a.ox" }));
    list.remove(L"/s/c.ox");
    EXPECT_EQ(list.getEntries(), (Entries { L"/s/d.ox", L"/s/a.ox" }));

    // The next start reads the same list; a smaller size keeps the newest.
    settings::Settings reopened(folder.file("Ostrel.ini"));
    RecentFileList next(reopened, 1);
    next.load();
    EXPECT_EQ(next.getEntries(), (Entries { L"/s/d.ox" }));
    // Loading with size 1 shortens only the list in memory; the second entry is still in the file.
    EXPECT_EQ(reopened.getString(RECENT_FILE_SECTION, L"File2"), L"/s/a.ox");

    RecentFileList none(settings, 0);
    none.add(L"/s/e.ox");
    EXPECT_TRUE(none.getEntries().empty());
}

TEST(RecentFileList, MenuTextNumbersFromOneAndKeepsAmpersands)
{
    EXPECT_EQ(RecentFileList::menuText(0, L"/s/a.ox"), L"&1 /s/a.ox");
    // The index counts from 0 and the text from 1, so 9 gives 10. A single ampersand marks the
    // menu's access key, so one in a path is doubled.
    EXPECT_EQ(RecentFileList::menuText(9, L"/s/R&D.ox"), L"&10 /s/R&&D.ox");
}

} // namespace
} // namespace ostrel
