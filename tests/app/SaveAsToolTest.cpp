// Save as Tool: the tool file goes only where the user chose, loads back as the same items, an
// existing file is replaced only after asking, and the reference that replaces the item is
// undone in one step.
#include "app/items/http/Parameter.h"
#include "app/items/http/Request.h"
#include "app/tree/ItemHandler.h"
#include "app/tree/SaveAsTool.h"
#include "base/GenericException.h"
#include "base/Text.h"
#include "core/engine/Step.h"
#include "core/model/TemplateBinding.h"
#include "tests/app/ScriptedSaveToolHost.h"
#include "tests/app/TreeTestDocument.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>

using namespace ostrel;
using namespace ostrel::test;

namespace {

// Lets a test decide the script's path. Tools saved to the script folder, and relative references
// to them, are resolved against it.
class SavedTreeDocument : public TreeTestDocument {
public:
    const std::wstring& getPathName() const override { return pathName; }
    std::wstring pathName;
};

// The XML of the item without its ids: a tool loads back with fresh ones.
std::string withoutIds(ScriptItem& item)
{
    // The back-reference makes the closing tag match the opening one, so an id or itemId element
    // goes as a whole. An element whose text is not purely digits stays.
    static const std::regex id(R"(<(id|itemId)>[0-9]+</\1>)");
    return std::regex_replace(xmlOf(item), id, "");
}

// Drives the command through the item's handler, with host in place of the dialog: answer is the
// choice it returns, confirmations are the replies to later questions, and asked, questions and
// errors record what the command showed. The script holds a step with a request and its parameter,
// then a second step. The raw pointers do not own their items; the tree does.
class SaveAsTool : public ::testing::Test {
protected:
    SaveAsTool()
    {
        // The path lies in the temporary folder, but script.ox itself is not written, so tests can
        // demand that the folder is still empty.
        document.pathName = fromUtf8(dir.file("script.ox").string());
        document.host.saveToolHost = &host;
        document.templateLoader = [this](TemplateBinding& binding) { return binding.load(document.pathName); };
        step = &document.add<Step>(*document.script, L"Log in: \"main\" page");
        request = &document.add<Request>(*step);
        document.add<Parameter>(*request, L"user", L"tester", true, 2);
        after = &document.add<Step>(*document.script, L"after");
        document.build();
    }
    // True means that the handler took the command, not that a tool was saved: refused names and a
    // missing host give true as well.
    bool saveStep() { return document.factory->getHandler(step->getId())->handleCommand(itemcommands::SAVE_AS_TOOL); }

    TempDir dir;
    SavedTreeDocument document;
    ScriptedSaveToolHost host;
    Step* step = nullptr;
    Request* request = nullptr;
    Step* after = nullptr;
};

} // namespace

TEST(SaveAsToolNames, ProposedFileNameJoinsRunsOfSeparators)
{
    // A run of separators becomes one underscore: the colon and slashes after http give one, and
    // so does the stretch from the closing quote to the space before now. An empty label leaves
    // the bare extension.
    const std::pair<std::wstring, std::wstring> cases[] = {
        { L"Log in", L"Log_in.oxt" },
        { L"http://example.com/a.b", L"http_example_com_a_b.oxt" },
        { L"Say \"hello\" . / : now", L"Say_hello_now.oxt" },
        { L"", L".oxt" },
    };
    for (const auto& [label, expected] : cases) {
        SCOPED_TRACE(toUtf8(label));
        EXPECT_EQ(proposeToolFileName(label), expected);
    }
}

// A name typed into the dialog (or carried in from a label) must not leave the chosen folder.
TEST(SaveAsToolNames, ChoicesThatLeaveTheirFolderAreRefused)
{
    const std::wstring script = L"/work/scripts/script.ox";
    const std::wstring tools = L"/home/u/tools";
    struct Case {
        const char* what;
        SaveToolChoice choice;
        std::wstring documentPath;
        std::optional<std::string> path; // nothing: refused
    };
    // ScriptFolder puts the name beside the script and Toolbox puts it into tools; both accept a
    // bare name alone. A missing extension is added, so a becomes a.oxt, while A.OXT passes as it
    // is. Other needs an absolute path without a parent step in it. A blank name counts as empty,
    // and an unsaved script has no folder to save into.
    const Case cases[] = {
        { "bare name beside the script", { L"t", L"a.oxt", ToolLocation::ScriptFolder }, script,
            "/work/scripts/a.oxt" },
        { "bare name in the toolbox", { L"t", L"a", ToolLocation::Toolbox }, script, "/home/u/tools/a.oxt" },
        { "extension in capitals kept", { L"t", L"A.OXT", ToolLocation::Toolbox }, script, "/home/u/tools/A.OXT" },
        { "parent step", { L"t", L"../a.oxt", ToolLocation::ScriptFolder }, script, std::nullopt },
        { "dot dot alone", { L"t", L"..", ToolLocation::Toolbox }, script, std::nullopt },
        { "sub folder", { L"t", L"sub/a.oxt", ToolLocation::Toolbox }, script, std::nullopt },
        { "backslash", { L"t", L"sub\\a.oxt", ToolLocation::ScriptFolder }, script, std::nullopt },
        { "absolute in the toolbox", { L"t", L"/etc/a.oxt", ToolLocation::Toolbox }, script, std::nullopt },
        { "empty", { L"t", L"  ", ToolLocation::Toolbox }, script, std::nullopt },
        { "script folder of an unsaved script", { L"t", L"a.oxt", ToolLocation::ScriptFolder }, L"", std::nullopt },
        { "full path elsewhere", { L"t", L"/tmp/x/a.oxt", ToolLocation::Other }, script, "/tmp/x/a.oxt" },
        { "relative path elsewhere", { L"t", L"x/a.oxt", ToolLocation::Other }, script, std::nullopt },
        { "dot dot elsewhere", { L"t", L"/tmp/../etc/a.oxt", ToolLocation::Other }, script, std::nullopt },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.path) {
            EXPECT_EQ(resolveToolPath(c.choice, c.documentPath, tools).string(), *c.path);
        } else {
            EXPECT_THROW((void)resolveToolPath(c.choice, c.documentPath, tools), GenericException);
        }
    }
}

TEST_F(SaveAsTool, WritesAToolThatLoadsBackAsTheSameItems)
{
    // No login.oxt exists yet, so the one question asked is whether a reference should take the
    // item's place; false declines it.
    host.answer = SaveToolChoice { L"Logging in", L"login.oxt", ToolLocation::ScriptFolder };
    host.confirmations = { false };
    const std::string before = xmlOf(*document.script);
    EXPECT_TRUE(saveStep());
    ASSERT_TRUE(host.asked);
    EXPECT_EQ(host.asked->toolName, L"Log in: \"main\" page");
    EXPECT_EQ(host.asked->fileName, L"Log_in_main_page.oxt");
    EXPECT_EQ(host.asked->location, ToolLocation::ScriptFolder);
    EXPECT_TRUE(host.askedWithScriptSaved);
    EXPECT_TRUE(host.errors.empty());
    ASSERT_EQ(host.questions.size(), 1U);
    EXPECT_EQ(host.questions.front(), savetool::REPLACE_QUESTION);
    // Declined: the script is untouched.
    EXPECT_EQ(xmlOf(*document.script), before);

    // Loaded by its relative name, the way a script refers to a tool. The copy must have an id of
    // its own, unlike the step's.
    TemplateBinding binding(&document, L"login.oxt");
    const std::unique_ptr<ScriptItem> loaded = binding.load(document.pathName);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(withoutIds(*loaded), withoutIds(*step));
    EXPECT_NE(loaded->getId(), step->getId());
    // The loaded item matches the step, so the chosen tool name is looked for in the file's own
    // text.
    std::ifstream file(dir.file("login.oxt"));
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("Logging in"), std::string::npos);
}

TEST_F(SaveAsTool, RefusedNamesWriteNothing)
{
    for (const wchar_t* name : { L"../outside.oxt", L"sub/inside.oxt", L".." }) {
        SCOPED_TRACE(toUtf8(name));
        // Cleared for each name so that the single error counted below belongs to this attempt.
        host.errors.clear();
        host.answer = SaveToolChoice { L"t", name, ToolLocation::ScriptFolder };
        EXPECT_TRUE(saveStep()); // the command was taken, and refused with a message
        EXPECT_EQ(host.errors.size(), 1U);
        EXPECT_TRUE(host.questions.empty());
    }
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
    // The name with the parent step would land above the temporary folder, where the emptiness
    // check does not look.
    EXPECT_FALSE(std::filesystem::exists(dir.path().parent_path() / "outside.oxt"));
}

TEST_F(SaveAsTool, AnExistingFileIsReplacedOnlyAfterAsking)
{
    const std::filesystem::path path = dir.file("login.oxt");
    std::ofstream(path) << "keep me";
    host.answer = SaveToolChoice { L"t", L"login.oxt", ToolLocation::ScriptFolder };
    // Declining the overwrite ends the command: the question about the reference does not follow.
    host.confirmations = { false };
    EXPECT_TRUE(saveStep());
    ASSERT_EQ(host.questions.size(), 1U);
    EXPECT_NE(host.questions.front().find(L"already exists"), std::wstring::npos);
    std::ifstream kept(path);
    std::string text;
    std::getline(kept, text);
    EXPECT_EQ(text, "keep me");

    host.questions.clear();
    // Two replies for two questions: yes to overwriting, no to the reference.
    host.confirmations = { true, false };
    EXPECT_TRUE(saveStep());
    EXPECT_EQ(host.questions.size(), 2U);
    TemplateBinding binding(&document, L"login.oxt");
    EXPECT_EQ(withoutIds(*binding.load(document.pathName)), withoutIds(*step));
}

TEST_F(SaveAsTool, TheReferenceReplacesTheItemAndUndoPutsItBack)
{
    host.answer = SaveToolChoice { L"t", L"login", ToolLocation::ScriptFolder };
    host.confirmations = { true };
    // These values are taken first because the step has left the tree after the command and should
    // not be reached through the old pointer. The XML in before includes the ids, so the undo has
    // to bring those back too.
    const std::string before = xmlOf(*document.script);
    const std::string stepWithoutIds = withoutIds(*step);
    const long oldId = step->getId();
    EXPECT_TRUE(saveStep());
    EXPECT_TRUE(host.errors.empty());
    EXPECT_TRUE(std::filesystem::exists(dir.file("login.oxt")));
    document.refresh();

    const auto& top = document.script->getSubItems();
    ASSERT_EQ(top.size(), 2U);
    ScriptItem& reference = *top.front();
    EXPECT_NE(reference.getId(), oldId);
    // The name was typed without an extension; the reference holds it with the extension and
    // relative to the script.
    EXPECT_EQ(reference.getExternalSource(), L"login.oxt");
    EXPECT_EQ(withoutIds(reference), stepWithoutIds);
    EXPECT_EQ(top.back().get(), after);
    EXPECT_EQ(document.script->find(oldId), nullptr);
    EXPECT_NE(document.factory->getHandler(reference.getId()), nullptr);
    EXPECT_EQ(document.factory->getHandler(oldId), nullptr);

    // A single undo has to take back both the removal of the step and the insertion of the
    // reference.
    document.undo();
    document.refresh();
    EXPECT_EQ(xmlOf(*document.script), before);
}

// Without windows there is nobody to ask: nothing is written.
TEST_F(SaveAsTool, WithoutWindowsNothingIsSaved)
{
    document.host.saveToolHost = nullptr;
    EXPECT_TRUE(saveStep());
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}
