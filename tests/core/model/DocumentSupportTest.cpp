/*
 * Tests small helpers around a script document: the counter that hands out ids, the rule that
 * passes the chained flag from an undo record to its inverse, and the variable expansion of the
 * test document itself, on which other tests can rely only if it behaves as expected here.
 */
#include "core/model/ScriptIdManager.h"
#include "base/Text.h"
#include "core/model/Undo.h"
#include "tests/support/TestDocument.h"

#include <gtest/gtest.h>

using namespace ostrel;

namespace {

// An undo record whose inverse is produced without an archive, to check the chaining rule.
class FlagUndo : public Undo {
public:
    using Undo::Undo;
    // Makes `chainInverse` callable from the test without running `apply`, which would need an
    // archive and a document.
    std::shared_ptr<Undo> finish(std::shared_ptr<Undo> inverse) const { return chainInverse(std::move(inverse)); }

protected:
    std::shared_ptr<Undo> apply(CXArchive&, ScriptDocument&) override { return nullptr; }
};

class DisablingIdManager : public ScriptIdManager {
public:
    using ScriptIdManager::disable;
};

} // namespace

TEST(ScriptIdManager, CountsFromOneAndGivesZeroWhileDisabled)
{
    DisablingIdManager ids;
    EXPECT_EQ(ids.peekNextId(), 1);
    EXPECT_EQ(ids.getNextId(), 1);
    EXPECT_EQ(ids.getNextId(), 2);
    ids.disable();
    EXPECT_TRUE(ids.isDisabled());
    EXPECT_EQ(ids.getNextId(), 0);
    EXPECT_EQ(ids.getNextId(), 0);
    EXPECT_EQ(ids.peekNextId(), 3); // not moved while disabled

    ScriptIdManager copy(ids); // copies both the counter and the flag
    EXPECT_EQ(copy.getNextId(), 0);
    copy.enable();
    EXPECT_EQ(copy.getNextId(), 3);
    EXPECT_EQ(ids.peekNextId(), 3);

    // Resetting works while the manager is disabled, but does not enable it; 100 comes out only
    // after `enable`.
    ids.reset(100);
    ids.enable();
    EXPECT_EQ(ids.getNextId(), 100);
    copy = ids;
    EXPECT_EQ(copy.peekNextId(), 101);
}

TEST(Undo, InverseRecordsInheritTheChaining)
{
    for (const Undo::Chained chained : { Undo::Chained::No, Undo::Chained::Yes }) {
        SCOPED_TRACE(static_cast<int>(chained));
        FlagUndo record(chained);
        // The inverse starts with the opposite flag, so the comparison holds only if
        // `chainInverse` really overwrites it.
        const auto opposite = chained == Undo::Chained::Yes ? Undo::Chained::No : Undo::Chained::Yes;
        const auto inverse = record.finish(std::make_shared<FlagUndo>(opposite));
        ASSERT_NE(inverse, nullptr);
        EXPECT_EQ(inverse->isChained(), record.isChained());
        EXPECT_EQ(record.finish(nullptr), nullptr); // nothing to undo the undo
    }
    EXPECT_FALSE(FlagUndo().isChained());
}

TEST(TestDocument, ExpandsItsVariablesAsTheProgramDoes)
{
    ostrel::test::TestDocument doc;
    doc.defineVariable(L"user", L"alice");
    struct Case {
        const wchar_t* text;
        const wchar_t* expanded;
    };
    // An unknown variable expands to nothing, while a reference without its closing brace stays as
    // typed.
    const Case cases[] = {
        { L"hello ${user}!", L"hello alice!" },
        { L"${user}${user}", L"alicealice" },
        { L"${unknown} stays", L" stays" },
        { L"open ${user", L"open ${user" },
        { L"", L"" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(ostrel::toUtf8(c.text));
        EXPECT_EQ(doc.expandVariables(c.text), c.expanded);
    }
}
