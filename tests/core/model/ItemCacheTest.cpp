#include "core/model/ItemCache.h"

#include "base/Logging.h"
#include "core/model/ScriptItem.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <numeric>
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
        ItemCache cache(itemCacheTestLog);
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
        ItemCache cache(itemCacheTestLog);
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
