// The script item: its stored forms from the oldest schema on, and how it runs its script in the
// target browser's page or a named frame, against a fake browser.
#include "core/browser/Execute.h"
#include "core/browser/OperationResult.h"
#include "core/archive/Persistent.h"
#include "core/engine/Step.h"
#include "base/Text.h"
#include "tests/support/FakeBrowser.h"
#include "tests/support/ItemRoundTrip.h"
#include "tests/support/LogCapture.h"
#include "tests/support/PlayHarness.h"
#include "tests/support/PropertyTableDefaults.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

using namespace ostrel;
using namespace ostrel::test;

namespace {

// Records, with each script it runs, the frame it ran in and the plug-in flag it ran under.
class ScriptBrowser : public FakeBrowser {
public:
    struct Run {
        std::wstring script;
        FrameId frame;
        bool plugin = false;
        bool command = false; // through executeScriptCommand
    };
    std::vector<Run> runs;
    bool fails = false; // the page's window cannot be reached

    void executeScript(const std::wstring& script, const FrameId& frame) override { note(script, frame, false); }
    std::shared_ptr<OperationResult> executeScriptCommand(const std::wstring& script, const FrameId& frame) override
    {
        note(script, frame, true);
        return nullptr;
    }

private:
    void note(const std::wstring& script, const FrameId& frame, bool command)
    {
        runs.push_back({ script, frame, isPlugin(), command });
        if (fails)
            throw GenericException(L"Unable to retrieve window object for browser document");
    }
};

// A document saved as a file in its own folder: relative source files resolve against it.
class FiledDocument : public TestDocument {
public:
    explicit FiledDocument(std::wstring path)
        : m_path(std::move(path))
    {
    }
    const std::wstring& getPathName() const override { return m_path; }

private:
    std::wstring m_path;
};

} // namespace

TEST(Execute, ConstructorsRegistryAndProperties)
{
    const Execute plain;
    EXPECT_EQ(plain.getName(), L"New JScript");
    EXPECT_EQ(plain.getImageId(), Execute::NO_IMAGE);
    EXPECT_EQ(plain.getSourceType(), Execute::SOURCE_TYPE_INLINE);
    EXPECT_FALSE(plain.getAllowPluginAccess());
    TestDocument document;
    const Execute made(&document, 42);
    EXPECT_EQ(made.getName(), L"") << "the program names the items it makes";
    EXPECT_EQ(made.getImageId(), 42u);

    const RuntimeClass* runtimeClass = ClassRegistry::find("Execute");
    ASSERT_NE(runtimeClass, nullptr);
    EXPECT_EQ(runtimeClass->currentSchema(), 4u);
    EXPECT_TRUE(runtimeClass->isVersionable());
    expectDefaultsOfNewObject<Execute>("Execute");

    Execute item;
    std::vector<std::wstring> names;
    for (const auto& [name, info] : item.getProperties())
        names.push_back(name);
    EXPECT_EQ(names,
        (std::vector<std::wstring> { L"frameName", L"itemType", L"name", L"script", L"sourceFile", L"sourceType" }));
    EXPECT_EQ(item.getProperty(L"itemType"), L"Execute");
    EXPECT_TRUE(item.setProperty(L"sourceType", L"1"));
    EXPECT_TRUE(item.setProperty(L"sourceFile", L"a.js"));
    EXPECT_EQ(item.getSourceType(), Execute::SOURCE_TYPE_FILE);
    EXPECT_EQ(item.getSourceFile(), L"a.js");
}

TEST(Execute, StoresItsFieldsAndOlderFilesLoadTheirDefaults)
{
    struct Case {
        const char* label;
        std::uint32_t schema;
        int documentVersion;
        bool image; // the image id comes back
        bool plugin;
        bool frame;
        bool source;
    };
    const Case cases[] = {
        { "current", 4, WrittenFormat::CURRENT_DOCUMENT_VERSION, true, true, true, true },
        { "document 20300", 4, 20300, true, true, true, true },
        { "document 20299", 4, 20299, false, true, true, true },
        { "schema 3", 3, WrittenFormat::CURRENT_DOCUMENT_VERSION, true, true, true, false },
        { "schema 2", 2, WrittenFormat::CURRENT_DOCUMENT_VERSION, true, true, false, false },
        { "schema 1", 1, 20299, false, false, false, false },
    };
    for (const ArchiveForm form : BOTH_FORMS) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(formName(form)) + " " + c.label);
            TestDocument document;
            Execute item(&document, 7);
            item.setName(L"Päge script");
            item.setScript(L"document.title = 'x';\r\nalert(1);");
            item.setAllowPluginAccess(true);
            item.setFrameName(L"main");
            item.setSourceFile(L"${dir}/run.js");
            item.setSourceType(Execute::SOURCE_TYPE_FILE);
            StoredForm old = storedAtSchema("Execute", c.schema);
            old.written.documentVersion = c.documentVersion;
            old.loadVersion = c.documentVersion;
            TestDocument into;
            const auto back = storeAndLoad<Execute>(form, item, into, old);
            ASSERT_NE(back, nullptr);
            EXPECT_EQ(back->getName(), L"Päge script");
            EXPECT_EQ(back->getScript(), L"document.title = 'x';\r\nalert(1);");
            EXPECT_EQ(back->getImageId(), c.image ? 7u : Execute::NO_IMAGE);
            EXPECT_EQ(back->getAllowPluginAccess(), c.plugin);
            EXPECT_EQ(back->getFrameName(), c.frame ? L"main" : L"");
            EXPECT_EQ(back->getSourceFile(), c.source ? L"${dir}/run.js" : L"");
            EXPECT_EQ(back->getSourceType(), c.source ? Execute::SOURCE_TYPE_FILE : Execute::SOURCE_TYPE_INLINE);
        }
    }
}

TEST(Execute, RunsItsScriptInThePageOrAFrameAndCountsFailures)
{
    const TempDir folder;
    writeFileBytes(folder.file("run.js"), "document.title = '\xC3\xA9t\xC3\xA9 \xE2\x82\xAC';"); // UTF-8
    struct Case {
        const char* label;
        std::int32_t sourceType;
        const wchar_t* sourceFile;
        const wchar_t* frameName;
        bool plugin;
        bool noBrowser;
        bool pageFails;
        const wchar_t* ran; // null: nothing ran
        const char* frame; // the frame it ran in ("" for the top document)
        const wchar_t* warning; // null: none
        bool failed; // a failed play is counted and logged
    };
    const wchar_t* const inline_ = L"document.title = 'inline';";
    const wchar_t* const fromFile = L"document.title = 'été €';";
    const Case cases[] = {
        { "inline in the page", Execute::SOURCE_TYPE_INLINE, L"", L"", false, false, false, inline_, "", nullptr,
            false },
        { "with plug-in access", Execute::SOURCE_TYPE_INLINE, L"", L"", true, false, false, inline_, "", nullptr,
            false },
        { "file relative to the script, named by a variable", Execute::SOURCE_TYPE_FILE, L"${name}.js", L"", false,
            false, false, fromFile, "", nullptr, false },
        { "file by its full path", Execute::SOURCE_TYPE_FILE, nullptr, L"", false, false, false, fromFile, "", nullptr,
            false },
        { "named frame", Execute::SOURCE_TYPE_INLINE, L"", L"main", true, false, false, inline_, "F-main", nullptr,
            false },
        { "a grandchild's name is not looked for", Execute::SOURCE_TYPE_INLINE, L"", L"deep", false, false, false,
            nullptr, "", L"Unable to locate frame deep for script execution", false },
        { "no such frame", Execute::SOURCE_TYPE_INLINE, L"", L"nowhere", false, false, false, nullptr, "",
            L"Unable to locate frame nowhere for script execution", false },
        { "missing file", Execute::SOURCE_TYPE_FILE, L"missing.js", L"", false, false, false, nullptr, "", nullptr,
            true },
        { "unknown source type", 2, L"", L"", false, false, false, nullptr, "", nullptr, true },
        { "no browser", Execute::SOURCE_TYPE_INLINE, L"", L"", false, true, false, nullptr, "", nullptr, true },
        { "page cannot be reached", Execute::SOURCE_TYPE_INLINE, L"", L"", true, false, true, inline_, "", nullptr,
            true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        FiledDocument document(fromUtf8((folder.path() / "script.ost").string()));
        document.defineVariable(L"name", L"run");
        ScriptBrowser browser;
        browser.frames = { { { "F-top" }, {}, L"", L"" }, { { "F-main" }, { "F-top" }, L"main", L"" },
            { { "F-deep" }, { "F-main" }, L"deep", L"" } };
        browser.setPlugin(false);
        browser.fails = c.pageFails;
        if (!c.noBrowser)
            document.setPrimaryBrowser(&browser);
        auto& step = static_cast<Step&>(*document.root().addItem(std::make_unique<Step>(&document, L"S")));
        auto& item = static_cast<Execute&>(*step.addItem(std::make_unique<Execute>(&document, 3)));
        item.setScript(inline_);
        item.setSourceType(c.sourceType);
        item.setSourceFile(c.sourceFile ? std::wstring(c.sourceFile) : fromUtf8(folder.file("run.js").string()));
        item.setFrameName(c.frameName);
        item.setAllowPluginAccess(c.plugin);

        const LogCapture log("Execute");
        EXPECT_TRUE(item.execute()) << "the item always finishes at once";

        if (c.ran) {
            ASSERT_EQ(browser.runs.size(), 1u);
            EXPECT_EQ(browser.runs[0].script, c.ran);
            EXPECT_EQ(browser.runs[0].frame.value, c.frame);
            EXPECT_EQ(browser.runs[0].command, *c.frame != '\0') << "a frame's run goes through the command";
            EXPECT_EQ(browser.runs[0].plugin, c.plugin);
        } else {
            EXPECT_TRUE(browser.runs.empty());
        }
        EXPECT_FALSE(browser.isPlugin()) << "the flag is back as it was";
        const std::vector<std::wstring> warnings = playWarnings(item);
        if (c.warning)
            EXPECT_EQ(warnings, std::vector<std::wstring> { c.warning });
        else
            EXPECT_TRUE(warnings.empty());
        item.setModified(item.getId()); // a later change rebuilds the summary from the children
        EXPECT_EQ(item.getSummary().getAttribute(L"failed"), c.failed ? 1 : 0);
        EXPECT_EQ(item.getSummary().getAttribute(L"played"), c.failed ? 1 : 0);
        EXPECT_EQ(log.text().find("ERROR Script execution failed: ") != std::string::npos, c.failed) << log.text();
        EXPECT_EQ(step.getSummary().getAttribute(L"failed"), c.failed ? 1 : 0) << "and counts upwards";
    }
}

TEST(Execute, WhereScriptsAreNotAvailableNothingRunsAndTheOneTextIsWarned)
{
    TestDocument document;
    FakeBasicBrowser browser; // no scripts, as the raw engine
    document.setPrimaryBrowser(&browser);
    auto& step = static_cast<Step&>(*document.root().addItem(std::make_unique<Step>(&document, L"S")));
    for (const wchar_t* frame : { L"", L"main" }) {
        SCOPED_TRACE(toUtf8(frame));
        auto& item = static_cast<Execute&>(*step.addItem(std::make_unique<Execute>(&document, 3)));
        item.setScript(L"document.title = 'x';");
        item.setFrameName(frame);
        EXPECT_TRUE(item.execute());
        EXPECT_EQ(playWarnings(item), std::vector<std::wstring> { L"Scripts not available in this engine" });
        item.setModified(item.getId());
        EXPECT_EQ(item.getSummary().getAttribute(L"failed"), 0) << "the script plays on";
    }
}

TEST(Execute, ThePluginFlagSetBeforeStaysSet)
{
    TestDocument document;
    ScriptBrowser browser;
    browser.setPlugin(true);
    browser.fails = true;
    document.setPrimaryBrowser(&browser);
    Execute item(&document, Execute::NO_IMAGE);
    item.setScript(L"1");
    EXPECT_TRUE(item.execute());
    ASSERT_EQ(browser.runs.size(), 1u);
    EXPECT_FALSE(browser.runs[0].plugin);
    EXPECT_TRUE(browser.isPlugin());
}
