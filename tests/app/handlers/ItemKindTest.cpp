// Play asks every item whether it is a Playable and for its summary mixin without a cast: the
// answers must be the casts' for every item class the programs can create by name.
#include "core/archive/Persistent.h"
#include "core/engine/Playable.h"
#include "core/model/ScriptItem.h"
#include "core/model/Summary.h"

#include <gtest/gtest.h>

#include <memory>
#include <utility>

using namespace ostrel;

namespace {

TEST(ItemKind, EveryCreatableItemClassAnswersAsItsCastsWould)
{
    std::size_t playables = 0;
    std::size_t summarized = 0;
    for (const RuntimeClass* runtimeClass : ClassRegistry::getAll()) {
        std::unique_ptr<Persistent> object = ClassRegistry::create(runtimeClass->name);
        auto* item = dynamic_cast<ScriptItem*>(object.get());
        if (!item)
            continue;
        SCOPED_TRACE(runtimeClass->name);
        EXPECT_EQ(item->asPlayable(), dynamic_cast<Playable*>(item));
        EXPECT_EQ(std::as_const(*item).asPlayable(), dynamic_cast<const Playable*>(item));
        EXPECT_EQ(item->getSummarizable(), dynamic_cast<Summarizable*>(item));
        EXPECT_EQ(std::as_const(*item).getSummarizable(), dynamic_cast<const Summarizable*>(item));
        playables += item->asPlayable() ? 1 : 0;
        summarized += item->getSummarizable() ? 1 : 0;
    }
    // Both kinds are there (the registry was not cut short by the linker).
    EXPECT_GE(playables, 10u);
    EXPECT_GT(summarized, playables);
}

} // namespace
