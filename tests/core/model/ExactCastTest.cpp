#include "core/model/ExactCast.h"

#include <gtest/gtest.h>

#include <memory>

using namespace ostrel;

namespace {

struct ExactCastBase {
    virtual ~ExactCastBase() = default;
    int base = 1;
};
struct ExactCastSecond {
    virtual ~ExactCastSecond() = default;
    int second = 2;
};
// Reached through either base: the second one sits at an offset the cast must undo.
struct ExactCastFinal final : ExactCastBase, ExactCastSecond {
    int own = 3;
};
struct ExactCastMiddle : ExactCastBase { };
struct ExactCastOther final : ExactCastMiddle { };

} // namespace

TEST(ExactCast, FindsOnlyAnObjectOfExactlyThatClass)
{
    ExactCastFinal wanted;
    ExactCastOther other;
    ExactCastMiddle middle;
    struct Case {
        const char* what;
        ExactCastBase* object;
        ExactCastFinal* found;
    };
    const Case cases[] = {
        { "the class itself", &wanted, &wanted },
        { "a sibling class", &other, nullptr },
        { "a class between", &middle, nullptr },
        { "nothing", nullptr, nullptr },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(exactCast<ExactCastFinal>(c.object), c.found);
        const ExactCastBase* constant = c.object;
        const ExactCastFinal* constantFound = exactCast<ExactCastFinal>(constant);
        EXPECT_EQ(constantFound, c.found);
    }
    // Through the second base the address moves back to the object's start.
    ExactCastSecond* second = &wanted;
    ASSERT_EQ(exactCast<ExactCastFinal>(second), &wanted);
    EXPECT_EQ(exactCast<ExactCastFinal>(second)->own, 3);
}
