// Automatic-increment marks (the document's play handlers) and the pass that sets automatic
// variables from each page.
#include "app/items/variables/AutomaticVariable.h"

#include "app/items/variables/VariableSetter.h"
#include "app/shell/DocumentFile.h"
#include "app/shell/OstrelDoc.h"
#include "core/archive/ByteStream.h"
#include "core/archive/CXArchive.h"
#include "core/browser/BrowserElements.h"
#include "core/engine/Step.h"
#include "core/model/MiscUtils.h"
#include "core/model/Variable.h"
#include "core/model/VariableDataSource.h"
#include "core/model/VariableValueSet.h"
#include "core/model/WrittenFormat.h"
#include "tests/app/KeptMessages.h"
#include "tests/support/FakeBrowser.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <optional>

namespace ostrel {
namespace {

std::vector<std::wstring> markedNames(COstrelDoc& doc)
{
    std::vector<std::wstring> names;
    for (const auto& handler : doc.variables().getPlayHandlers()) {
        const auto* mark = dynamic_cast<const AutomaticVariable*>(handler.get());
        names.push_back(mark ? mark->getName() : L"<other>");
    }
    return names;
}

TEST(AutomaticVariable, MarksComeAndGoOneAtATimeAndOnlyForExistingVariables)
{
    COstrelDoc doc;
    std::vector<long> hints;
    doc.setViewsUpdater([&](long hint, Persistent*) { hints.push_back(hint); });
    doc.defineVariable(L"a", L"1");
    doc.defineVariable(L"b", L"2");

    doc.variables().enableAutoIncrement(L"missing");
    EXPECT_TRUE(doc.variables().getPlayHandlers().empty());
    EXPECT_TRUE(hints.empty());

    doc.variables().enableAutoIncrement(L"a");
    doc.variables().enableAutoIncrement(L"b");
    doc.variables().enableAutoIncrement(L"a");
    EXPECT_EQ(markedNames(doc), (std::vector<std::wstring> { L"a", L"b", L"a" }));
    EXPECT_EQ(hints, (std::vector<long> { 11, 11, 11 }));
    ASSERT_NE(doc.variables().findAutoIncrementHandler(L"a"), nullptr);
    EXPECT_EQ(doc.variables().findAutoIncrementHandler(L"c"), nullptr);
    const auto* mark = dynamic_cast<const AutomaticVariable*>(doc.variables().findAutoIncrementHandler(L"b"));
    ASSERT_NE(mark, nullptr);
    EXPECT_EQ(mark->getType(), 5);
    EXPECT_EQ(mark->getVariables(), &doc.variables().map());

    doc.variables().disableAutoIncrement(L"a");
    EXPECT_EQ(markedNames(doc), (std::vector<std::wstring> { L"b", L"a" }));
    doc.variables().disableAutoIncrement(L"c"); // nothing to take out
    EXPECT_EQ(hints.size(), 4u);

    // Deleting a variable takes every mark of it along.
    doc.variables().enableAutoIncrement(L"b");
    doc.removeVariable(L"b");
    EXPECT_EQ(markedNames(doc), std::vector<std::wstring> { L"a" });

    // A copy keeps the name, has no document and is bound to the map it is given.
    const DocumentVariables::PlayHandlers& handlers = doc.variables().getPlayHandlers();
    const ScriptDocument::VariableMap other;
    const auto copy = handlers.front()->clone(&other);
    const auto* copied = dynamic_cast<const AutomaticVariable*>(copy.get());
    ASSERT_NE(copied, nullptr);
    EXPECT_EQ(copied->getName(), L"a");
    EXPECT_EQ(copied->getVariables(), &other);
    EXPECT_EQ(copied->getDocument(), nullptr);

    doc.file().onNewDocument();
    EXPECT_TRUE(doc.variables().getPlayHandlers().empty());
}

class OldDocument : public ::testing::Test {
protected:
    OldDocument()
    {
        preferences.ints[L"Enable Recording on Startup"] = 0;
        MiscUtils::setMessagePresenter(presenter);
    }
    ~OldDocument() override { MiscUtils::setMessagePresenter(nullptr); }
    OldDocument(const OldDocument&) = delete;
    OldDocument& operator=(const OldDocument&) = delete;
    std::unique_ptr<COstrelDoc> makeDocument()
    {
        auto doc = std::make_unique<COstrelDoc>(&preferences);
        doc->file().onNewDocument();
        return doc;
    }
    std::wstring path(const std::string& name) const { return fromUtf8(dir.file(name).string()); }

    test::TempDir dir;
    test::FakePreferences preferences;
    std::shared_ptr<test::KeptMessages> presenter = std::make_shared<test::KeptMessages>();
};

// Files of major version 2 carry their marks; they load with them and are not written again.
TEST_F(OldDocument, BringsItsMarksWhichASaveDrops)
{
    for (const char* name : { "old.ol", "old.ox" }) {
        SCOPED_TRACE(name);
        {
            auto doc = makeDocument();
            doc->defineVariable(L"user", L"alice");
            doc->defineVariable(L"id", L"7");
            doc->variables().enableAutoIncrement(L"user");
            doc->variables().enableAutoIncrement(L"id");
            WrittenFormat format;
            format.documentVersion = 20401;
            const ForceWrittenFormat force(format);
            ASSERT_TRUE(doc->file().onSaveDocument(path(name)));
        }
        auto loaded = makeDocument();
        ASSERT_TRUE(loaded->file().onOpenDocument(path(name)))
            << (presenter->shown.empty() ? "" : toUtf8(presenter->shown.back().first));
        EXPECT_EQ(loaded->getVersion(), 20401);
        EXPECT_EQ(markedNames(*loaded), (std::vector<std::wstring> { L"user", L"id" }));
        for (const auto& handler : loaded->variables().getPlayHandlers()) {
            const auto* mark = dynamic_cast<const AutomaticVariable*>(handler.get());
            EXPECT_EQ(mark->getDocument(), loaded.get());
            EXPECT_EQ(mark->getVariables(), &loaded->variables().map());
        }
        EXPECT_EQ(loaded->getVariable(L"user")->getValue(), L"alice");
        EXPECT_EQ(loaded->getRoot().getSubItems().size(), 1u); // the new script's suite, read back

        const std::string again = std::string("again.") + (std::string(name).ends_with(".ox") ? "ox" : "ol");
        ASSERT_TRUE(loaded->file().onSaveDocument(path(again)));
        auto reloaded = makeDocument();
        ASSERT_TRUE(reloaded->file().onOpenDocument(path(again)));
        EXPECT_TRUE(reloaded->variables().getPlayHandlers().empty());
        EXPECT_EQ(reloaded->getVariable(L"id")->getValue(), L"7");
    }
}

// Only type 5 exists; the data of any other kind has an unknown length, so the load stops.
TEST_F(OldDocument, AHandlerOfAnUnknownTypeFailsTheLoadWithItsType)
{
    CByteArrayStream stream;
    {
        CXArchive archive(stream, ArchiveMode::Store);
        archive.out(CXArchive::Header { 2, 4, 1 });
        archive.out(L"count", std::uint32_t { 0 }); // variables
        archive.out(L"count", std::uint32_t { 1 }); // play handlers
        archive.out(L"type", std::int32_t { 7 });
        archive.out(L"name", std::wstring(L"x"));
        archive.close();
    }
    test::writeFileBytes(dir.file("odd.ol"), std::string(stream.GetBytes().begin(), stream.GetBytes().end()));
    auto doc = makeDocument();
    EXPECT_FALSE(doc->file().onOpenDocument(path("odd.ol")));
    ASSERT_FALSE(presenter->shown.empty());
    EXPECT_NE(presenter->shown.back().first.find(L"type 7"), std::wstring::npos)
        << toUtf8(presenter->shown.back().first);
    EXPECT_TRUE(doc->variables().getPlayHandlers().empty());
}

// Counts how often the page content is taken.
class CountingBrowser : public test::FakeBrowser {
public:
    int snapshots = 0;
    std::shared_ptr<BrowserElements> getBrowserElements() override
    {
        ++snapshots;
        return elements;
    }
};

// A new document whose active browser is a counting one; its automatic variables start "before".
struct AutomaticDocument {
    COstrelDoc doc;
    CountingBrowser browser;

    AutomaticDocument()
    {
        doc.file().onNewDocument();
        doc.setPrimaryBrowser(&browser);
    }
    void makeAutomatic(const std::wstring& name, const std::wstring& expression)
    {
        const auto variable = doc.defineVariable(name, L"before");
        variable->setIsAutoVariable(true);
        variable->setAutoVariableExpression(expression);
    }
};

TEST(AutomaticVariables, TakeTheirValuesFromThePageAndKeepThemWhenItHasNone)
{
    AutomaticDocument automatic;
    COstrelDoc& doc = automatic.doc;
    CountingBrowser& browser = automatic.browser;
    automatic.makeAutomatic(L"session", L"jsessionid=([A-Z0-9]+)");
    automatic.makeAutomatic(L"state", LR"re(name="__STATE" value="([^"]*)")re");
    doc.defineVariable(L"plain", L"untouched");
    const auto show = [&](const std::string& content) {
        browser.elements = std::make_shared<BrowserElements>(L"http://127.0.0.1/page");
        browser.elements->setContent(content);
    };
    show(R"(<a href="/x;jsessionid=AB12">x</a><a href="/y;jsessionid=CD34">y</a>)"
         R"(<input name="__STATE" value="">)");
    doc.updateAutomaticVariables();
    EXPECT_EQ(doc.getVariable(L"session")->getValue(), L"AB12");
    EXPECT_EQ(doc.getVariable(L"state")->getValue(), L""); // found, and empty
    EXPECT_EQ(doc.getVariable(L"plain")->getValue(), L"untouched");
    // Every match is a value of the variable, in page order.
    VariableDataSource* source = doc.getDataSourceForVariable(L"session");
    ASSERT_NE(source, nullptr);
    ASSERT_NE(source->getValueSet(L"session"), nullptr);
    EXPECT_EQ(source->getValueSet(L"session")->getCount(), 2u);
    // One snapshot of the page serves the whole pass.
    EXPECT_EQ(browser.snapshots, 1);

    show("<p>a page without them</p>");
    doc.updateAutomaticVariables();
    EXPECT_EQ(doc.getVariable(L"session")->getValue(), L"AB12");
    EXPECT_EQ(doc.getVariable(L"state")->getValue(), L"");
    EXPECT_EQ(browser.snapshots, 2);

    // The pass's own setter never joined the script (only the sources it made are items of the
    // document), and items made afterwards get ids again.
    for (const auto& [id, item] : doc.getItemCache())
        EXPECT_EQ(dynamic_cast<VariableSetter*>(item), nullptr) << id;
    EXPECT_FALSE(doc.getIdManager().isDisabled());
    EXPECT_GT(doc.getRoot().addItem(std::make_unique<Step>(&doc, L"later"))->getId(), 0);
}

// A page whose bytes lack the literal every match starts with is passed over without a search:
// each variable must still end as the search of the whole page (frames included) would set it.
TEST(AutomaticVariables, PagesWithoutTheLeadingLiteralKeepTheValuesASearchWouldKeep)
{
    struct Case {
        const char* name;
        std::string top;
        std::string frame; // empty: no child frame
        std::wstring session, state;
        std::optional<std::wstring> anyKey; // none: no such variable (every variable has a literal)
    };
    const Case cases[] = {
        { "no literal anywhere", "<p>nothing</p>", "", L"before", L"before", std::nullopt },
        { "no literal, one searched anyway", "<p>nothing</p>", "", L"before", L"before", L"before" },
        { "literal without a match", "<a href=\"x;jsessionid=lower\">", "", L"before", L"before", L"href" },
        { "match in the page", "<a href=\"x;jsessionid=AB12\">", "", L"AB12", L"before", L"href" },
        { "match in a child frame only", "<frameset></frameset>", "<input name=\"__STATE\" value=\"v1\">", L"before",
            L"v1", L"name" },
        { "literal past a zero byte", std::string("<p>\0;jsessionid=ZZ9</p>", 23), "", L"before", L"before",
            L"before" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AutomaticDocument automatic;
        COstrelDoc& doc = automatic.doc;
        CountingBrowser& browser = automatic.browser;
        automatic.makeAutomatic(L"session", L";jsessionid=([A-Z0-9]+)");
        automatic.makeAutomatic(L"state", LR"re(name="__STATE" value="([^"]*)")re");
        if (c.anyKey)
            automatic.makeAutomatic(L"anyKey", L"([a-z]+)="); // no leading literal: always searched
        browser.elements = std::make_shared<BrowserElements>(L"http://127.0.0.1/page");
        browser.elements->setContent(c.top);
        if (!c.frame.empty()) {
            auto frame = std::make_unique<BrowserElements>(L"http://127.0.0.1/frame");
            frame->setContent(c.frame);
            browser.elements->addChildFrame(std::move(frame));
        }
        doc.updateAutomaticVariables();
        EXPECT_EQ(doc.getVariable(L"session")->getValue(), c.session);
        EXPECT_EQ(doc.getVariable(L"state")->getValue(), c.state);
        if (c.anyKey) {
            EXPECT_EQ(doc.getVariable(L"anyKey")->getValue(), *c.anyKey);
        }
        // The pass reads one snapshot, and the search's mark on it stays whether or not it ran.
        EXPECT_EQ(browser.snapshots, 1);
        EXPECT_FALSE(browser.elements->getEnableFiltering());
    }
}

TEST(AutomaticVariables, APassWithoutAutomaticVariablesLooksAtNoPage)
{
    COstrelDoc doc;
    doc.file().onNewDocument();
    CountingBrowser browser;
    doc.setPrimaryBrowser(&browser);
    doc.defineVariable(L"plain", L"v");
    doc.updateAutomaticVariables();
    EXPECT_EQ(browser.snapshots, 0);
    EXPECT_EQ(doc.getVariable(L"plain")->getValue(), L"v");
}

} // namespace
} // namespace ostrel
