#include "core/model/ItemCache.h"

#include "base/Logging.h"
#include "core/model/OwnerThread.h"
#include "core/model/ScriptItem.h"
#include "tests/support/TestDocument.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

using namespace ostrel;

namespace {

log4cpp::Category& itemCacheTestLog = logCategory("ItemCacheTest");

std::vector<long> counting(long from, long to)
{
    std::vector<long> ids(static_cast<std::size_t>(to - from + 1));
    std::iota(ids.begin(), ids.end(), from);
    return ids;
}

// Runs the call on a thread of its own and waits for it.
void onForeignThread(const std::function<void()>& call)
{
    std::thread worker(call);
    worker.join();
}

} // namespace

// Every id finds its item, wherever the cache keeps it (table or map beside it), while items
// come and go in any order, and the snapshot is the ordered map of them all.
TEST(ItemCache, EveryIdFindsItsItemWhereverItIsKept)
{
    struct Case {
        const char* name;
        std::vector<long> ids;
    };
    std::vector<long> farFirst { 100000, 5 };
    for (long id : counting(1, 30000))
        if (id != 5)
            farFirst.push_back(id);
    std::vector<long> descending = counting(1, 9000);
    std::reverse(descending.begin(), descending.end());
    const Case cases[] = {
        { "counting up", counting(1, 20000) },
        { "counting down", descending },
        { "far and odd ids", { 3, 2000000000L, -1, 0, 4095, 4096, 70000, 1 } },
        // The far id comes first, then the table grows past it and takes it over.
        { "far first, then reached", farFirst },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const OwnerThread owner;
        ItemCache cache(itemCacheTestLog, owner);
        std::vector<std::unique_ptr<ScriptItem>> items;
        std::map<long, ScriptItem*> expected;
        for (long id : c.ids) {
            items.push_back(std::make_unique<ScriptItem>());
            items.back()->setId(id);
            cache.cacheItem(*items.back());
            expected[id] = items.back().get();
        }
        EXPECT_EQ(cache.size(), expected.size());
        EXPECT_EQ(cache.snapshot(), expected);
        for (const auto& [id, item] : expected)
            ASSERT_EQ(cache.find(id), item) << id;
        EXPECT_EQ(cache.find(2000000001L), nullptr);
        EXPECT_EQ(cache.find(-7), nullptr);
        EXPECT_EQ(cache.find(static_cast<long>(c.ids.size()) * 10 + 7), nullptr);

        // Every other item leaves; the rest stay found, the ones gone are not.
        for (std::size_t i = 0; i < items.size(); i += 2) {
            ASSERT_TRUE(cache.uncacheItem(*items[i]));
            expected.erase(items[i]->getId());
        }
        EXPECT_EQ(cache.size(), expected.size());
        EXPECT_EQ(cache.snapshot(), expected);
        for (std::size_t i = 0; i < items.size(); ++i)
            ASSERT_EQ(cache.find(items[i]->getId()), i % 2 == 0 ? nullptr : items[i].get()) << items[i]->getId();
        for (std::size_t i = 1; i < items.size(); i += 2)
            ASSERT_TRUE(cache.uncacheItem(*items[i]));
        EXPECT_EQ(cache.size(), 0U);
        EXPECT_TRUE(cache.snapshot().empty());
        EXPECT_EQ(cache.find(c.ids.front()), nullptr);
    }
}

TEST(ItemCache, AnIdKeepsItsFirstItemAndOnlyThatItemRemovesIt)
{
    for (const long id : { 7L, 1000000L, -3L }) {
        SCOPED_TRACE(id);
        const OwnerThread owner;
        ItemCache cache(itemCacheTestLog, owner);
        ScriptItem first;
        ScriptItem second;
        first.setId(id);
        second.setId(id);
        cache.cacheItem(first);
        cache.cacheItem(second);
        cache.cacheItem(first);
        EXPECT_EQ(cache.find(id), &first);
        EXPECT_EQ(cache.size(), 1U);
        EXPECT_FALSE(cache.uncacheItem(second));
        EXPECT_EQ(cache.find(id), &first);
        EXPECT_TRUE(cache.uncacheItem(first));
        EXPECT_FALSE(cache.uncacheItem(first));
        EXPECT_EQ(cache.find(id), nullptr);
        // The cache serves again after it was emptied.
        cache.cacheItem(second);
        EXPECT_EQ(cache.find(id), &second);
        EXPECT_TRUE(cache.uncacheItem(second));
    }
}

// The cache has no lock: only its document's thread uses it. A use from any other thread, reading
// or changing, stops the process and names what was used and the thread, so that a path reaching
// the cache off that thread shows in the tests instead of racing unseen.
TEST(ItemCacheDeathTest, EveryUseFromAForeignThreadAbortsNamingIt)
{
    if (!OwnerThread::enforced())
        GTEST_SKIP() << "the owner-thread check is off in this process";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const OwnerThread owner;
    ItemCache cache(itemCacheTestLog, owner);
    ScriptItem cached;
    cached.setId(7);
    cache.cacheItem(cached);
    ScriptItem other;
    other.setId(8);
    struct Case {
        const char* name;
        std::function<void()> use;
        std::string seen;
    };
    const Case cases[] = {
        { "cache", [&] { cache.cacheItem(other); }, "changed off its document's thread: ScriptItem item 8" },
        { "uncache", [&] { static_cast<void>(cache.uncacheItem(cached)); },
            "changed off its document's thread: ScriptItem item 7" },
        { "lookup", [&] { static_cast<void>(cache.find(7)); },
            "read off its document's thread: item cache lookup of item 7" },
        { "snapshot", [&] { static_cast<void>(cache.snapshot()); },
            "read off its document's thread: item cache listing" },
        { "size", [&] { static_cast<void>(cache.size()); }, "read off its document's thread: item cache listing" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_DEATH(onForeignThread(c.use), c.seen + " on thread [0-9]+, owned by thread");
    }
    EXPECT_EQ(cache.find(7), &cached);
    EXPECT_EQ(cache.size(), 1U);
    EXPECT_TRUE(cache.uncacheItem(cached));
}

// The document's ways into its cache are held to its thread too: a lookup by id (an item's find,
// the document's own), the listing, and an item of the document dying elsewhere, which would
// take its entry out there.
TEST(ItemCacheDeathTest, TheDocumentsPathsIntoItsCacheAbortOffItsThread)
{
    if (!OwnerThread::enforced())
        GTEST_SKIP() << "the owner-thread check is off in this process";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    ostrel::test::TestDocument doc;
    ScriptItem& root = doc.root();
    ScriptItem* kept = root.addItem(std::make_unique<ScriptItem>(&doc));
    ScriptItem* leaving = root.addItem(std::make_unique<ScriptItem>(&doc));
    const long keptId = kept->getId();
    const long leavingId = leaving->getId();
    // Taken out of the tree on the document's thread, still of the document (and cached).
    std::shared_ptr<ScriptItem> removed = root.removeItem(leavingId);
    ASSERT_EQ(doc.findCachedItem(leavingId), removed.get());
    const std::string lookup = "read off its document's thread: item cache lookup of item " + std::to_string(keptId);
    struct Case {
        const char* name;
        std::function<void()> use;
        std::string seen;
    };
    const Case cases[] = {
        { "find by id", [&] { static_cast<void>(root.find(keptId)); }, lookup },
        { "document's lookup", [&] { static_cast<void>(doc.findCachedItem(keptId)); }, lookup },
        { "listing", [&] { static_cast<void>(doc.getItemCache()); },
            "read off its document's thread: item cache listing" },
        { "item dies", [&] { removed.reset(); },
            "changed off its document's thread: ScriptItem item " + std::to_string(leavingId) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_DEATH(onForeignThread(c.use), c.seen + " on thread [0-9]+, owned by thread");
    }
    // On the document's thread all of it works, and the item that dies here leaves the cache.
    EXPECT_EQ(root.find(keptId), kept);
    EXPECT_EQ(doc.getItemCache().size(), 3U); // the root, the kept item and the removed one
    removed.reset();
    EXPECT_EQ(doc.findCachedItem(leavingId), nullptr);
    EXPECT_EQ(doc.getItemCache().size(), 2U);
}
