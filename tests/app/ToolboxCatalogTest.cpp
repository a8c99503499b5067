// The toolbox's entries from real tool files: built-in types first, then each folder's tool
// files in name order (a file in both folders twice), templates left out, damaged files listed
// with the reason; items made from an entry are new copies with the document's ids.
#include "app/items/http/Request.h"
#include "app/shell/DocumentFile.h"
#include "app/shell/OstrelDoc.h"
#include "app/toolbox/ToolboxCatalog.h"
#include "app/tree/SaveAsTool.h"
#include "core/engine/Step.h"

#include "tests/support/TestSupport.h"

#include <fstream>

#include <gtest/gtest.h>

using namespace ostrel;
using ostrel::test::TempDir;

namespace {

void writeStepTool(const std::filesystem::path& file, const std::wstring& toolName)
{
    COstrelDoc document;
    document.file().onNewDocument();
    Step step(&document, L"Stored step");
    static_cast<void>(step.addItem(std::make_unique<Request>(&document)));
    writeToolFile(step, file, toolName);
}

std::vector<std::wstring> fileEntries(const std::vector<ToolboxEntry>& entries)
{
    std::vector<std::wstring> names;
    for (const ToolboxEntry& entry : entries)
        if (entry.kind == ToolKind::ToolFile)
            names.push_back(entry.displayName + (entry.isDamaged() ? L" [damaged]" : L""));
    return names;
}

} // namespace

TEST(ToolboxCatalog, ToolFilesOfBothFoldersFollowTheBuiltInTypesAndADamagedFileStopsNothing)
{
    TempDir tools;
    TempDir script;
    writeStepTool(tools.file("b.oxt"), L"Second");
    writeStepTool(tools.file("a.OXT"), L"First");
    std::ofstream(tools.file("aa.oxt")) << "<WebScriptTool><DisplayName>cut";
    std::ofstream(tools.file("t.oxt")) << "<?xml version=\"1.0\"?><WebScriptTemplate/>";
    std::ofstream(tools.file("notes.txt")) << "not a tool";
    writeStepTool(script.file("b.oxt"), L"Second");

    const std::vector<ToolboxEntry> entries = ToolboxCatalog::tools(tools.path(), script.path());
    ASSERT_FALSE(entries.empty());
    EXPECT_EQ(entries.front().displayName, L"Assertion");
    EXPECT_EQ(
        fileEntries(entries), (std::vector<std::wstring> { L"First", L"aa.oxt [damaged]", L"Second", L"Second" }));
    const auto first
        = std::find_if(entries.begin(), entries.end(), [](const auto& e) { return e.kind == ToolKind::ToolFile; });
    // The built-in types keep their table order and texts.
    std::vector<std::wstring> builtIns;
    for (auto it = entries.begin(); it != first; ++it)
        builtIns.push_back(it->displayName);
    const auto position = [&](const std::wstring& text) { return std::find(builtIns.begin(), builtIns.end(), text); };
    EXPECT_LT(position(L"Request"), position(L"Step"));
    EXPECT_NE(position(L"JScript"), builtIns.end());
    EXPECT_NE(position(L"External Item"), builtIns.end());

    COstrelDoc document;
    document.file().onNewDocument();
    std::unique_ptr<ScriptItem> one = ToolboxCatalog::createItem(*first, document);
    std::unique_ptr<ScriptItem> two = ToolboxCatalog::createItem(*first, document);
    ASSERT_NE(one, nullptr);
    ASSERT_NE(two, nullptr);
    EXPECT_NE(one->getId(), two->getId());
    EXPECT_EQ(one->getExternalSource(), L"a.OXT"); // the file's name, not its path
    EXPECT_EQ(one->getChildCount(), 1U);
    const auto damaged = std::find_if(entries.begin(), entries.end(), [](const auto& e) { return e.isDamaged(); });
    EXPECT_EQ(ToolboxCatalog::createItem(*damaged, document), nullptr);

    // Each check makes an assertion holding one check of its class.
    for (const ToolboxEntry& check : ToolboxCatalog::checks()) {
        std::unique_ptr<ScriptItem> assertion = ToolboxCatalog::createItem(check, document);
        ASSERT_NE(assertion, nullptr) << toUtf8(check.displayName);
        EXPECT_EQ(std::string(assertion->getRuntimeClass().name), "Assertion");
        ASSERT_EQ(assertion->getChildCount(), 1U);
        EXPECT_EQ(std::string(assertion->getSubItems().front()->getRuntimeClass().name), check.className);
    }
}
