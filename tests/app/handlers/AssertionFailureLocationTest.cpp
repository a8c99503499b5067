// Where an assertion failure happened: the path of labels down to the item that played, and the
// script tree's node of that item.
#include "app/items/checks/AssertionFailure.h"
#include "app/items/checks/FailureLocation.h"
#include "core/engine/ScriptEngine.h"
#include "core/engine/Step.h"
#include "tests/app/handlers/SheetTestDocument.h"
#include "tests/support/TestStates.h"

#include <gtest/gtest.h>

using namespace ostrel;

namespace {

// A script holding one step nested in another, with an engine attached, so that a test can put the
// play position on the inner step and expect a path of two labels.
class PlayedDocument : public test::SheetTestDocument {
public:
    PlayedDocument()
    {
        outer = &add<Step>(*script, L"Login");
        inner = &add<Step>(*outer, L"Enter password");
        engine.setIdleState(std::make_shared<test::TestIdleState>(engine));
        engine.reset(this);
        setScriptEngine(&engine);
    }
    // The engine is a member of this class, so it is destroyed before the base part of the
    // document. Detaching it here keeps the base from holding a pointer to a dead engine.
    ~PlayedDocument() override { setScriptEngine(nullptr); }

    ScriptEngine engine;
    Step* outer = nullptr;
    Step* inner = nullptr;
};

std::vector<std::wstring> labels(const std::vector<FailureLocation>& location)
{
    std::vector<std::wstring> texts;
    for (const FailureLocation& node : location)
        texts.push_back(node.label);
    return texts;
}

TEST(AssertionFailureLocation, PathOfTheItemThatPlayedOrNothingWhenItIsGone)
{
    PlayedDocument document;
    document.engine.setPlayPosition(*document.inner);
    // The failure is made after the play position is set, and the path expected from it ends at
    // the inner step.
    const AssertionFailure failure(&document, L"Page contains pattern x");
    EXPECT_EQ(
        labels(failurelocation::getLocation(failure)), (std::vector<std::wstring> { L"Login", L"Enter password" }));

    // A record loaded without a play context, and one whose item was deleted.
    EXPECT_TRUE(failurelocation::getLocation(AssertionFailure()).empty());
    // The returned pointer keeps the removed step alive to the end of the test, so the empty path
    // comes from its absence from the script, not from its destruction. The outer step is still
    // there, yet no partial path is given.
    std::unique_ptr<ScriptItem> removed = document.script->removeItem(document.inner->getId());
    EXPECT_TRUE(failurelocation::getLocation(failure).empty());
}

TEST(AssertionFailureLocation, ShowInScriptTreeSelectsTheNodeOrTellsThereIsNone)
{
    PlayedDocument document;
    document.engine.setPlayPosition(*document.inner);
    const AssertionFailure failure(&document, L"x");
    // The tree is built only after the failure was made; the selection is compared with the node
    // the factory has for the inner step's id.
    document.build();
    ASSERT_TRUE(failurelocation::showInScriptTree(failure));
    EXPECT_EQ(document.tree.getSelection(), document.factory->getTreeItemForId(document.inner->getId()));
    EXPECT_TRUE(document.messages->texts.empty());

    // Without a play context the call returns false and leaves exactly one message, while the
    // successful call above stayed silent.
    EXPECT_FALSE(failurelocation::showInScriptTree(AssertionFailure()));
    EXPECT_EQ(document.messages->texts, std::vector<std::wstring> { std::wstring(failurelocation::NO_CONTEXT_TEXT) });
}

} // namespace
