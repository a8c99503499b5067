/*
 * Checks ClassRegistry, the table that maps class names to RuntimeClass entries and creates
 * objects from them. A probe class registers itself through the serial macros before any test
 * runs, and the tests then look it up, create it and find it in the full list.
 */
#include "core/archive/Persistent.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {
class RegistryProbe : public ostrel::Persistent {
    OSTREL_DECLARE_SERIAL(RegistryProbe)
public:
    void Serialize(ostrel::CXArchive&) override { }
};
} // namespace
// The version and the versionable flag share one number; the test expects them apart again, as
// schema 3 and `isVersionable`.
OSTREL_IMPLEMENT_SERIAL(RegistryProbe, "RegistryProbe", 3 | ostrel::VERSIONABLE_SCHEMA)

using namespace ostrel;

TEST(ClassRegistry, CreatesRegisteredClassesByExactName)
{
    const RuntimeClass* probe = ClassRegistry::find("RegistryProbe");
    ASSERT_NE(probe, nullptr);
    EXPECT_EQ(probe->currentSchema(), 3u);
    EXPECT_TRUE(probe->isVersionable());
    auto object = ClassRegistry::create("RegistryProbe");
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(&object->getRuntimeClass(), probe);
    EXPECT_TRUE(object->isKindOf("RegistryProbe"));
    EXPECT_EQ(ClassRegistry::create("registryprobe"), nullptr); // names are case-sensitive
    EXPECT_EQ(ClassRegistry::create("NoSuchClass"), nullptr);
    EXPECT_FALSE(ClassRegistry::add(*probe)); // a name registers once
}

TEST(ClassRegistry, ListsEveryRegisteredClassOnceInNameOrder)
{
    const std::vector<const RuntimeClass*> all = ClassRegistry::getAll();
    EXPECT_EQ(std::count(all.begin(), all.end(), ClassRegistry::find("RegistryProbe")), 1);
    EXPECT_EQ(std::count(all.begin(), all.end(), ClassRegistry::find("Step")), 1);
    // Sorting alone would let equal names pass, so the counts above check for duplicates.
    EXPECT_TRUE(std::is_sorted(
        all.begin(), all.end(), [](const RuntimeClass* a, const RuntimeClass* b) { return a->name < b->name; }));
}
