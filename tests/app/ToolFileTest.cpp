// Tool files that name other tool files: a cycle and an exponential fan-out are refused with a
// message instead of running out of stack or memory, and a script's tools are found beside it
// whatever path the script was opened by.
#include "app/shell/DocumentFile.h"
#include "app/shell/OstrelDoc.h"
#include "core/engine/Step.h"
#include "core/model/MessagePresenter.h"
#include "core/model/MiscUtils.h"
#include "core/model/TemplateBinding.h"
#include "tests/support/TestTiming.h"
#include "tests/support/FakeBrowser.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <unistd.h>

namespace ostrel {

namespace {

class KeptMessages : public MessagePresenter {
public:
    std::vector<std::wstring> shown;
    int show(const std::wstring& text, unsigned long /*style*/) override
    {
        shown.push_back(text);
        return IDOK;
    }
};

class ToolFile : public ::testing::Test {
protected:
    ToolFile() { MiscUtils::setMessagePresenter(messages); }
    ~ToolFile() override { MiscUtils::setMessagePresenter(nullptr); }
    ToolFile(const ToolFile&) = delete;
    ToolFile& operator=(const ToolFile&) = delete;

    std::wstring path(const std::string& name) const { return fromUtf8(dir.file(name).string()); }

    // A tool file whose one step holds a binding to each named file (as written, so relative
    // names resolve against the script that loads them).
    void saveTool(const std::string& name, const std::vector<std::string>& references)
    {
        COstrelDoc tool(&preferences);
        ScriptItem& step = *tool.getRoot().addItem(std::make_unique<Step>(&tool, fromUtf8(name)));
        for (const std::string& reference : references)
            step.addItem(std::make_unique<TemplateBinding>(&tool, fromUtf8(reference)));
        tool.file().setToolDocument(true);
        tool.file().setToolName(fromUtf8(name));
        ASSERT_TRUE(tool.file().onSaveDocument(path(name)));
    }
    // A script whose one step uses the tool.
    void saveScript(const std::string& name, const std::string& tool)
    {
        COstrelDoc script(&preferences);
        ScriptItem& step = *script.getRoot().addItem(std::make_unique<Step>(&script, L"uses a tool"));
        step.addItem(std::make_unique<TemplateBinding>(&script, fromUtf8(tool)));
        ASSERT_TRUE(script.file().onSaveDocument(path(name)));
    }
    std::wstring allShown() const
    {
        std::wstring text;
        for (const auto& message : messages->shown)
            text += message + L"\n";
        return text;
    }

    test::TempDir dir;
    test::FakePreferences preferences;
    std::shared_ptr<KeptMessages> messages = std::make_shared<KeptMessages>();
};

} // namespace

// Each level would open an archive of its own, so no nesting limit stopped a cycle: the load
// failed only when the stack ran out. Now it fails at once and the message names the chain.
TEST_F(ToolFile, CyclesAreRefusedWithTheChain)
{
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::vector<std::string>>> tools;
        std::vector<std::string> chain;
    };
    const Case cases[] = {
        { "itself", { { "self.oxt", { "self.oxt" } } }, { "self.oxt", "self.oxt" } },
        { "through two others", { { "a.oxt", { "b.oxt" } }, { "b.oxt", { "c.oxt" } }, { "c.oxt", { "a.oxt" } } },
            { "a.oxt", "b.oxt", "c.oxt", "a.oxt" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        messages->shown.clear();
        for (const auto& [name, references] : c.tools)
            saveTool(name, references);
        saveScript("script.ox", c.tools.front().first);
        COstrelDoc loaded(&preferences);
        EXPECT_FALSE(loaded.file().onOpenDocument(path("script.ox")));
        std::wstring chain;
        for (const std::string& name : c.chain)
            chain += (chain.empty() ? L"" : L" -> ") + path(name);
        EXPECT_NE(allShown().find(chain), std::wstring::npos) << allShown();
    }
}

// Twenty files that each name the next twice expand to a million copies from a few kilobytes:
// the load stops at its limit instead of taking minutes and gigabytes.
TEST_F(ToolFile, ExponentialFanOutIsBounded)
{
    constexpr int LEVELS = 20;
    for (int level = 0; level < LEVELS; ++level) {
        const std::string next = "t" + std::to_string(level + 1) + ".oxt";
        saveTool("t" + std::to_string(level) + ".oxt",
            level + 1 < LEVELS ? std::vector { next, next } : std::vector<std::string> {});
    }
    saveScript("script.ox", "t0.oxt");
    COstrelDoc loaded(&preferences);
    const auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(loaded.file().onOpenDocument(path("script.ox")));
    // The limit is reached in about 0.3 s in a release build and 15 s in the unoptimised sanitizer
    // build; without it the load takes a hundred times longer.
    const auto bound = std::chrono::seconds(test::TIME_SCALE == 1 ? 10 : 150);
    EXPECT_LT(std::chrono::steady_clock::now() - started, bound);
    EXPECT_NE(allShown().find(L"expands to more than"), std::wstring::npos) << allShown();

    // A tool named several times without a cycle is no cycle: it loads.
    saveTool("leaf.oxt", {});
    saveTool("twice.oxt", { "leaf.oxt", "leaf.oxt" });
    saveScript("fine.ox", "twice.oxt");
    COstrelDoc fine(&preferences);
    EXPECT_TRUE(fine.file().onOpenDocument(path("fine.ox"))) << allShown();
}

// Opened by a relative path from another folder, a script finds the tool beside it (it was
// looked for in the default tools folder instead, and the load went on without it).
TEST_F(ToolFile, ToolsBesideAScriptOpenedByARelativePathAreFound)
{
    std::filesystem::create_directories(dir.file("scripts"));
    saveTool("scripts/leaf.oxt", {});
    saveScript("scripts/script.ox", "leaf.oxt");
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    COstrelDoc loaded(&preferences);
    const bool opened = loaded.file().onOpenDocument(L"scripts/script.ox");
    std::filesystem::current_path(before);
    ASSERT_TRUE(opened) << allShown();
    EXPECT_TRUE(loaded.file().getLoadWarnings().empty());
    const ScriptItem& step = *loaded.getRoot().getSubItems().front();
    ASSERT_EQ(step.getSubItems().size(), 1U);
    const auto* tool = dynamic_cast<const Step*>(step.getSubItems().front().get());
    ASSERT_NE(tool, nullptr);
    EXPECT_EQ(tool->getName(), L"scripts/leaf.oxt");
}

} // namespace ostrel
