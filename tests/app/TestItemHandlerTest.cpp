// The node of a test: label, image, opening, menu and the test's own commands; the play commands
// that tests share with steps and suites.
#include "app/tree/CoreItemHandlers.h"
#include "app/tree/ItemMenus.h"
#include "app/tree/StepHandler.h"
#include "app/tree/TestItemHandler.h"
#include "core/engine/ScriptEngine.h"
#include "core/engine/Step.h"
#include "core/engine/SuiteItem.h"
#include "core/engine/TestItem.h"
#include "base/Text.h"
#include "tests/app/ScriptedSaveToolHost.h"
#include "tests/app/TreePlayDocument.h"
#include "tests/app/TreeTestDocument.h"
#include "tests/support/ScopedDataHome.h"
#include "tests/support/TestStates.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

using namespace ostrel;
using namespace ostrel::test;
using namespace ostrel::itemcommands;

namespace {

// Every file below the folder, relative to it.
std::set<std::string> filesBelow(const std::filesystem::path& folder)
{
    // Folders are left out, so an empty one does not show up, and the set makes the comparison
    // independent of the order in which the directory is walked.
    std::set<std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        if (entry.is_regular_file())
            files.insert(std::filesystem::relative(entry.path(), folder).string());
    return files;
}

// A document with its tree and an engine attached to it, for commands that are checked without
// playing anything. The document is declared before the engine and so is destroyed after it.
struct TestFixture {
    TestFixture()
    {
        engine.setIdleState(std::make_shared<TestIdleState>(engine));
        engine.reset(&document);
        document.setScriptEngine(&engine);
    }
    ~TestFixture()
    {
        // Runs before the members are destroyed. The engine goes first, so play is stopped and the
        // document's pointer to it cleared while both still exist.
        engine.getCurrentState().stop();
        document.setScriptEngine(nullptr);
    }
    // The handler is dereferenced without a check, so the item must already have its node: call
    // document.build() first.
    ItemHandler& handler(const ScriptItem& item) { return *document.factory->getHandler(item.getId()); }
    // Names of the direct child steps in their order; steps nested deeper and children of other
    // kinds are skipped.
    [[nodiscard]] std::vector<std::wstring> stepNames(const ScriptItem& item) const
    {
        std::vector<std::wstring> names;
        for (const auto& child : item.getSubItems())
            if (const auto* step = dynamic_cast<const Step*>(child.get()))
                names.push_back(step->getName());
        return names;
    }

    TreeTestDocument document;
    ScriptEngine engine;
};

// The windows' side of saving scripted, and a templates folder of its own.
struct TemplateFixture : TestFixture {
    // Set in the constructor's body because the host is a member of this struct and does not exist
    // yet while the base part, with the document, is being built.
    TemplateFixture() { document.host.saveToolHost = &host; }
    ScopedDataHome home;
    ScriptedSaveToolHost host;
};

TEST(TestItemHandler, LabelShowsTheTemplateWithoutItsExtension)
{
    TestFixture fixture;
    TreeTestDocument& document = fixture.document;
    auto& test = document.add<TestItem>(*document.script, L"Login");
    document.build();
    const TempDir dir; // names only: no file is there to bind
    // Each entry makes its change and then states the text and image the node must show. Base.oxt
    // and Base give the same label, while oxt has no dot before it and so is a name, not an
    // extension to cut off.
    document.expectNodes({
        { "no template", [] {}, test, L"Login", TestItemHandler::DESCRIPTION.image },
        { "a template file", [&] { test.setTemplate(L"Base.oxt"); }, test, L"Login < Base >",
            TestItemHandler::DESCRIPTION.image },
        { "a name without the extension", [&] { test.setTemplate(L"Base"); }, test, L"Login < Base >",
            TestItemHandler::DESCRIPTION.image },
        { "only the extension's letters", [&] { test.setTemplate(L"oxt"); }, test, L"Login < oxt >",
            TestItemHandler::DESCRIPTION.image },
    });
}

TEST(TestItemHandler, TestsAtTheTopOpenAndNestedOnesOnlyWhenTheySaySo)
{
    TestFixture fixture;
    TreeTestDocument& document = fixture.document;
    auto& top = document.add<TestItem>(*document.script, L"Top");
    auto& suite = document.add<SuiteItem>(*document.script);
    auto& nested = document.add<TestItem>(suite, L"Nested");
    auto& opened = document.add<TestItem>(suite, L"Opened");
    // Here 1 means open and 2, used below, means closed. The tests top and nested keep the unset
    // value, so their place in the script decides for them.
    opened.setExpanded(1);
    auto& closed = document.add<TestItem>(*document.script, L"Closed");
    closed.setExpanded(2);
    // Every test gets a child, so a node that is not expanded is a closed one and not merely an
    // empty one.
    for (auto* test : { &top, &nested, &opened, &closed })
        document.add<Step>(*test, L"S");
    document.build();
    const auto expanded
        = [&](const ScriptItem& item) { return document.tree.isExpanded(fixture.handler(item).getTreeItem()); };
    EXPECT_TRUE(expanded(top));
    EXPECT_FALSE(expanded(nested));
    EXPECT_TRUE(expanded(opened));
    EXPECT_FALSE(expanded(closed));
}

TEST(TestItemHandler, MenuGreysTheTemplateCommandsWhileTheTestExtendsNone)
{
    TestFixture fixture;
    TreeTestDocument& document = fixture.document;
    auto& test = document.add<TestItem>(*document.script, L"Login");
    document.build();
    for (const bool withTemplate : { false, true }) {
        SCOPED_TRACE(withTemplate ? "with a template" : "without");
        // No file of this name is written here: the commands become available because the test
        // names a template, not because the file can be found.
        if (withTemplate)
            test.setTemplate(L"missing.oxt");
        const std::optional<MenuEntries> menu = fixture.handler(test).createPopupMenu({});
        ASSERT_TRUE(menu);
        // Guards the three fixed positions read below; an empty or shorter menu ends the test here
        // instead of being read past its end.
        ASSERT_GE(menu->size(), 3u);
        EXPECT_EQ((*menu)[0].id, TestItemHandler::COMMAND_PLAY_WHOLE_TEST);
        EXPECT_EQ((*menu)[1].id, SET_PLAY_POSITION);
        EXPECT_EQ((*menu)[2].id, PLAY);
        for (const MenuEntry& entry : *menu) {
            const bool templateCommand = entry.id == TestItemHandler::COMMAND_EDIT_TEMPLATE
                || entry.id == TestItemHandler::COMMAND_REFRESH_TEMPLATE;
            if (entry.kind == MenuEntry::Kind::Command) {
                // Without a template exactly the edit and refresh commands are grey; with one
                // every command is enabled. Entries that are not commands have no such state to
                // compare.
                EXPECT_EQ(entry.enabled, !templateCommand || withTemplate) << entry.id;
            }
        }
    }
}

// Sends each play command to its item and then runs the engine to the end, checking both the scope
// handed to the host and the order in which items played.
TEST(TestItemHandler, PlayCommandsOfTestsStepsAndSuitesPlayFromTheItemWithTheirScope)
{
    enum class Holder { Test, Step, Suite };
    struct Case {
        const char* name;
        Holder holder;
        unsigned command;
        // True when the host must be given the item's id as the scope of play, false when it must
        // be given 0, which is no item's scope.
        bool scopedToItem;
        const wchar_t* firstPlayed; // what plays first, before the step inside
    };
    const Case cases[] = {
        { "test: play", Holder::Test, PLAY, false, L"Login" },
        { "test: play whole test", Holder::Test, TestItemHandler::COMMAND_PLAY_WHOLE_TEST, true, L"Login" },
        { "step: play", Holder::Step, StepHandler::COMMAND_STEP_PLAY, false, L"Login" },
        { "step: play all", Holder::Step, PLAY_ALL, true, L"Login" },
        { "suite: play whole suite", Holder::Suite, SuiteItemHandler::COMMAND_PLAY_WHOLE_SUITE, true, L"Login" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TreePlayDocument document;
        // Comes ahead of the item in the script, so it would appear first in the played names if
        // play began at the top.
        document.script().addItem(std::make_unique<Step>(&document, L"Before"));
        ScriptItem* holder = nullptr;
        switch (c.holder) {
        case Holder::Test:
            holder = document.script().addItem(std::make_unique<TestItem>(&document, L"Login"));
            break;
        case Holder::Step:
            holder = document.script().addItem(std::make_unique<Step>(&document, L"Login"));
            break;
        case Holder::Suite: {
            // A suite takes no name in its constructor, so it is named before ownership passes to
            // the script; the other two holders are named on creation.
            auto suite = std::make_unique<SuiteItem>(&document);
            suite->setItemName(L"Login");
            holder = document.script().addItem(std::move(suite));
            break;
        }
        }
        auto& inside = static_cast<Step&>(*holder->addItem(std::make_unique<Step>(&document, L"Inside")));
        document.build();
        document.engine.reset(&document);
        std::vector<std::wstring> played;
        // Notes each played item by its name, whatever its kind. The connection is declared after
        // the list it writes to, so it is cut before that list is destroyed at the end of the
        // pass.
        const boost::signals2::scoped_connection onPlayed = document.itemPlayedSignal.connect([&](Playable* item) {
            if (const auto* step = dynamic_cast<const Step*>(item))
                played.push_back(step->getName());
            else if (const auto* playedTest = dynamic_cast<const TestItem*>(item))
                played.push_back(playedTest->getTitle());
            else if (const auto* suite = dynamic_cast<const SuiteItem*>(item))
                played.push_back(suite->getItemName());
        });
        ASSERT_TRUE(document.factory->getHandler(holder->getId())->onCommand(c.command));
        EXPECT_EQ(document.host.playScope, c.scopedToItem ? holder->getId() : 0);
        // The limit keeps a play that never ends from hanging the test; the check after the loop
        // then fails instead.
        for (int tick = 0; tick < 200 && document.engine.isPlaying(); ++tick)
            document.engine.tick();
        EXPECT_FALSE(document.engine.isPlaying());
        // Play starts at the item and goes into it: a container never pauses play before its
        // first step (it would stop before anything of it played).
        EXPECT_EQ(played, (std::vector<std::wstring> { c.firstPlayed, L"Inside" }))
            << "play starts at the item, not at the top";
        // The engine still points to the last step after play has ended, so the inner step is
        // where it came to rest.
        EXPECT_EQ(document.engine.getCurrentPlayingItem(), &inside);
    }
}

// Three steps lie below the test, one of them nested in the first, so the new one becomes Step 4.
// Numbering from the two direct children alone would give Step 3, a name already taken.
TEST(TestItemHandler, AddChildStepNumbersAfterAllStepsBelowAndIsUndoable)
{
    TestFixture fixture;
    TreeTestDocument& document = fixture.document;
    auto& test = document.add<TestItem>(*document.script, L"Login");
    auto& first = document.add<Step>(test, L"Step 1");
    document.add<Step>(first, L"Step 2");
    document.add<Step>(test, L"Step 3");
    document.build();
    ASSERT_TRUE(fixture.handler(test).onCommand(TestItemHandler::COMMAND_ADD_CHILD_STEP));
    EXPECT_EQ(fixture.stepNames(test), (std::vector<std::wstring> { L"Step 1", L"Step 3", L"Step 4" }));
    // The new step is appended, so the last child is the one added; the host must have been told
    // to make it the current step.
    const long added = test.getSubItems().back()->getId();
    EXPECT_EQ(document.host.currentStep, added);
    // Adding the step is a single undo entry, so one undo brings back the earlier children.
    ASSERT_EQ(document.getUndoStack().size(), 1u);
    document.undo();
    EXPECT_EQ(fixture.stepNames(test), (std::vector<std::wstring> { L"Step 1", L"Step 3" }));
}

TEST(TestItemHandler, RefreshTemplateShowsTheFilesPresentContent)
{
    const TempDir dir;
    const std::filesystem::path file = dir.file("base.oxt");
    // Writes the template from a test in a document of its own, so nothing but the file links it
    // to the test under check. A second call replaces the file's content.
    const auto writeTemplate = [&](std::initializer_list<const wchar_t*> steps) {
        TestDocument source;
        TestItem test(&source, L"Base");
        for (const wchar_t* name : steps)
            test.addItem(std::make_unique<Step>(&source, name));
        test.writeTemplate(file);
    };
    writeTemplate({ L"T1" });
    TestFixture fixture;
    TreeTestDocument& document = fixture.document;
    auto& test = document.add<TestItem>(*document.script, L"Login");
    document.add<Step>(test, L"Own");
    test.setTemplate(fromUtf8(file.string()));
    document.build();
    // The test's own step stays in front and the template's steps follow it.
    ASSERT_EQ(fixture.stepNames(test), (std::vector<std::wstring> { L"Own", L"T1" }));

    writeTemplate({ L"T1", L"T2" });
    ASSERT_TRUE(fixture.handler(test).onCommand(TestItemHandler::COMMAND_REFRESH_TEMPLATE));
    // The refresh adds only what is new: T1 is not doubled and the test's own step is kept.
    EXPECT_EQ(fixture.stepNames(test), (std::vector<std::wstring> { L"Own", L"T1", L"T2" }));
    // The tree is brought up to date before its nodes are counted: one for the own step and two
    // for the template's.
    document.refresh();
    EXPECT_EQ(document.tree.getChildren(fixture.handler(test).getTreeItem()).size(), 3u);
}

// Runs the command twice per case: the first run checks the file, the errors and the question, the
// second only where the dialog starts.
TEST(TestItemHandler, SaveAsTemplateWritesTheFileChosenInTheSaveDialog)
{
    struct Case {
        const char* name;
        std::optional<std::string> answer; // below the data folder; nothing: cancelled
        std::set<std::string> files; // below the data folder afterwards
        // Tells a refused answer, which reports one error, from a cancelled dialog, which reports
        // none; in both cases no file is written.
        bool refused;
    };
    const std::string folder = toUtf8(TestItem::TEMPLATES_FOLDER);
    // Base gains the extension and becomes Base.oxt. The answer with a parent folder step is
    // refused even though it would still lie below the data folder.
    const Case cases[] = {
        { "the proposed name", folder + "/Login.oxt", { folder + "/Login.oxt" }, false },
        { "a name without extension", folder + "/Base", { folder + "/Base.oxt" }, false },
        { "another folder", "mine/Base.oxt", { "mine/Base.oxt" }, false },
        { "a parent folder step", folder + "/../escape", {}, true },
        { "a relative path", "", {}, true },
        { "blank", " ", {}, true },
        { "cancelled", std::nullopt, {}, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TemplateFixture fixture;
        // This folder is remembered beyond a single fixture, so it is cleared before each case,
        // and once more after the last, to keep one case from steering the next.
        TestItemHandler::lastTemplateFolder().clear();
        // Made beforehand so that the case with another folder names one that exists; being empty,
        // it does not count among the files found later.
        std::filesystem::create_directories(fixture.home.path() / "mine");
        TreeTestDocument& document = fixture.document;
        ScriptedSaveToolHost& host = fixture.host;
        // Turns the case into what the dialog returns: no answer leaves the host's own state, an
        // empty one becomes the bare name Login.oxt, one starting with a space is passed on
        // unchanged, and any other becomes a full path below the data folder.
        if (c.answer)
            host.templateAnswer = c.answer->empty() ? L"Login.oxt"
                : c.answer->starts_with(" ")        ? fromUtf8(*c.answer)
                                                    : fromUtf8((fixture.home.path() / *c.answer).string());
        auto& test = document.add<TestItem>(*document.script, L"Login");
        document.add<Step>(test, L"A");
        document.build();
        // The command counts as handled even when the answer is refused or the dialog cancelled.
        ASSERT_TRUE(fixture.handler(test).onCommand(TestItemHandler::COMMAND_SAVE_AS_TEMPLATE));
        EXPECT_EQ(host.proposedName, L"Login.oxt");
        // The first dialog starts in the templates folder.
        EXPECT_EQ(host.templateFolders, std::vector<std::wstring> { TestItem::getTemplatesFolder() });
        // Taken before the command runs again further down, so it shows the result of the first
        // save alone.
        std::set<std::string> files = filesBelow(fixture.home.path());
        EXPECT_EQ(files, c.files);
        EXPECT_EQ(host.errors.size(), c.refused ? 1u : 0u);
        // Asked whether the test should extend the new template only once it was written.
        EXPECT_EQ(host.questions.size(), c.files.empty() ? 0u : 1u);
        // No confirmation is scripted in this test, so saving leaves the test as it was: same
        // step, no template, nothing to undo.
        EXPECT_EQ(fixture.stepNames(test), std::vector<std::wstring> { L"A" });
        EXPECT_TRUE(test.getTemplate().empty());
        EXPECT_TRUE(document.getUndoStack().empty());
        // The next dialog starts where this template went; a refused or cancelled one changes nothing.
        ASSERT_TRUE(fixture.handler(test).onCommand(TestItemHandler::COMMAND_SAVE_AS_TEMPLATE));
        ASSERT_EQ(host.templateFolders.size(), 2u);
        // For mine/Base.oxt the second dialog must start in the mine folder; where nothing was
        // written it must start in the templates folder again.
        const std::filesystem::path written = c.files.empty()
            ? std::filesystem::path(toUtf8(TestItem::getTemplatesFolder()))
            : (fixture.home.path() / *c.files.begin()).parent_path();
        EXPECT_EQ(host.templateFolders[1], fromUtf8(written.string()));
    }
    TestItemHandler::lastTemplateFolder().clear();
}

// A template saved outside the templates folder and the script's folder is bound by its full
// path: a bare name would find no file, and the test would lose its steps.
TEST(TestItemHandler, ATemplateSavedElsewhereIsBoundByItsPath)
{
    TemplateFixture fixture;
    TestItemHandler::lastTemplateFolder().clear();
    TreeTestDocument& document = fixture.document;
    ScriptedSaveToolHost& host = fixture.host;
    const std::filesystem::path file = fixture.home.path() / "elsewhere" / "Base.oxt";
    std::filesystem::create_directories(file.parent_path());
    host.templateAnswer = fromUtf8(file.string());
    // Answers yes to the question whether the test should extend the template just saved.
    host.confirmations = { true };
    auto& test = document.add<TestItem>(*document.script, L"Login");
    document.add<Step>(test, L"A");
    document.add<Step>(test, L"B");
    document.build();
    ASSERT_TRUE(fixture.handler(test).onCommand(TestItemHandler::COMMAND_SAVE_AS_TEMPLATE));
    // Compare the test after this one, where a file in the templates folder is bound by its bare
    // name.
    EXPECT_EQ(test.getTemplate(), fromUtf8(file.string()));
    EXPECT_EQ(fixture.stepNames(test), (std::vector<std::wstring> { L"A", L"B" }));
    // The steps keep their names but now come from the template, which is what the inherited mark
    // records.
    for (const auto& child : test.getSubItems())
        EXPECT_TRUE(static_cast<const Step&>(*child).getIsInherited());
    // Read again from the file, as when the script is opened again.
    ASSERT_TRUE(fixture.handler(test).onCommand(TestItemHandler::COMMAND_REFRESH_TEMPLATE));
    // The steps come back only if the stored path leads to the file, so this proves the binding
    // and not just its text.
    EXPECT_EQ(fixture.stepNames(test), (std::vector<std::wstring> { L"A", L"B" }));
    TestItemHandler::lastTemplateFolder().clear();
}

TEST(TestItemHandler, SavedTemplateReplacesTheTestsContentUndoably)
{
    TemplateFixture fixture;
    TreeTestDocument& document = fixture.document;
    ScriptedSaveToolHost& host = fixture.host;
    TestItemHandler::lastTemplateFolder().clear();
    // The answer has no extension; the file is saved, and the test bound, as Base.oxt.
    host.templateAnswer = TestItem::getTemplatesFolder() + L"/Base";
    host.confirmations = { true };
    auto& test = document.add<TestItem>(*document.script, L"Login");
    // A nested step is included so that the checks cover the whole content and not just the direct
    // children.
    document.add<Step>(document.add<Step>(test, L"A"), L"A1");
    document.add<Step>(test, L"B");
    document.build();
    // The whole script as XML, kept to show that undo restores everything, including the nested
    // step and the missing template.
    const std::string before = xmlOf(*document.script);

    ASSERT_TRUE(fixture.handler(test).onCommand(TestItemHandler::COMMAND_SAVE_AS_TEMPLATE));
    EXPECT_EQ(test.getTemplate(), L"Base.oxt");
    EXPECT_EQ(fixture.stepNames(test), (std::vector<std::wstring> { L"A", L"B" }));
    for (const auto& child : test.getSubItems())
        EXPECT_TRUE(static_cast<const Step&>(*child).getIsInherited());
    document.refresh();
    EXPECT_EQ(document.tree.getText(fixture.handler(test).getTreeItem()), L"Login < Base >");
    // The script keeps placeholders only: the steps live in the template.
    const std::string saved = xmlOf(*document.script);
    // A1 was in the script before the save, so its absence shows that the template's content is
    // not stored a second time here.
    EXPECT_EQ(saved.find("A1"), std::string::npos);

    // Binding the template and replacing the steps form one entry, so a single undo reverts both.
    ASSERT_EQ(document.getUndoStack().size(), 1u);
    document.undo();
    EXPECT_EQ(xmlOf(*document.script), before);
}

TEST(TestItemHandler, EditTemplateOpensTheTemplatesFileInANewWindow)
{
    TemplateFixture fixture;
    TreeTestDocument& document = fixture.document;
    const ScriptedSaveToolHost& host = fixture.host;
    auto& test = document.add<TestItem>(*document.script, L"Login");
    document.build();
    // The place where a bare template name is looked up, so the test below can refer to the file
    // as Base.oxt alone.
    const std::filesystem::path file = std::filesystem::path(toUtf8(TestItem::getTemplatesFolder())) / "Base.oxt";
    {
        // The block ends the source document and its test before the command runs; only the
        // written file remains.
        TestDocument source;
        TestItem base(&source, L"Base");
        base.writeTemplate(file);
    }
    test.setTemplate(L"Base.oxt");
    ASSERT_TRUE(fixture.handler(test).onCommand(TestItemHandler::COMMAND_EDIT_TEMPLATE));
    // The host is given the full path of the file, although the test holds only its name.
    EXPECT_EQ(host.opened, std::vector<std::wstring> { fromUtf8(file.string()) });
    EXPECT_TRUE(host.errors.empty());

    // A template whose file is gone is reported, and nothing is opened.
    test.setTemplate(L"Gone.oxt");
    ASSERT_TRUE(fixture.handler(test).onCommand(TestItemHandler::COMMAND_EDIT_TEMPLATE));
    // Still the one window from before: the missing file adds an error and opens nothing, yet the
    // command counts as handled.
    EXPECT_EQ(host.opened.size(), 1u);
    EXPECT_EQ(host.errors.size(), 1u);
}

} // namespace
