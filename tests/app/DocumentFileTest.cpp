/*
 * Saves scripts to a temporary directory, opens them again in a second document and compares what
 * came back, for the binary and XML forms, templates and tools. The fixture lends its documents
 * one fake preference store and catches the messages shown to the user, so a test sets its
 * preferences first, then makes a document and reads the outcome from that document, the file's
 * bytes or the kept messages. Failed opens and saves are checked for what they leave behind as
 * well as for their result. Small helpers fill a sample script and reduce a loaded tree to step
 * names and a response count that can be compared.
 */
#include "app/shell/DocumentFileKind.h"
#include "app/shell/DocumentFile.h"
#include "app/shell/OstrelDoc.h"
#include "app/shell/Preferences.h"
#include "core/model/Version.h"
#include "platform/settings/Settings.h"

#include "core/browser/Response.h"
#include "core/archive/ArchiveException.h"
#include "core/archive/ByteStream.h"
#include "core/archive/CXArchive.h"
#include "core/model/MiscUtils.h"
#include "core/engine/Step.h"
#include "core/engine/SuiteItem.h"
#include "core/model/TemplateBinding.h"
#include "core/model/Undo.h"
#include "core/model/ValueListDataSource.h"
#include "core/model/Variable.h"
#include "core/model/VariableValueSet.h"
#include "core/model/WrittenFormat.h"
#include "tests/app/KeptMessages.h"
#include "tests/support/FakeBrowser.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

namespace ostrel {

// An item that cannot be written: a save that meets it fails half-way through the file.
class UnwritableItem : public ScriptItem {
    OSTREL_DECLARE_SERIAL(UnwritableItem)
public:
    UnwritableItem() = default;
    explicit UnwritableItem(ScriptDocument* document)
        : ScriptItem(document)
    {
    }

protected:
    // Throws only while storing. The exception comes from inside the tree, after the archive has
    // been opened and the items before this one have been visited, which is what makes it a
    // failure in mid-save.
    void serializePayload(CXArchive& archive, unsigned /*version*/) override
    {
        if (archive.isStoring())
            throw ArchiveException(ArchiveException::generic, L"cannot write this item");
    }
};
OSTREL_IMPLEMENT_SERIAL(UnwritableItem, "DocumentTestUnwritableItem", 1, &ScriptItem::s_runtimeClass)

namespace {

using test::FakePreferences;

// Stands for an undo entry where only its presence on the stack matters. Tests add one before an
// open and then expect the stack to be empty, which would prove nothing on a stack that was empty
// from the start.
class EmptyUndo : public Undo {
protected:
    std::shared_ptr<Undo> apply(CXArchive&, ScriptDocument&) override { return nullptr; }
};
using test::TempDir;

// A script with a suite, two steps, a saved variable bound to a value list, a variable that is
// not saved and a recorded response.
void fillScript(COstrelDoc& doc)
{
    // The tree is suite > (first > response, second). Tests rely on this shape: two steps in this
    // order, one response, and the response reached as the first child of the first child of the
    // root.
    auto& suite = *doc.getRoot().addItem(std::make_unique<SuiteItem>(&doc));
    auto& first = *suite.addItem(std::make_unique<Step>(&doc, L"first"));
    suite.addItem(std::make_unique<Step>(&doc, L"second"));
    first.addItem(std::make_unique<Response>(&doc, std::string("<html>body</html>"), 12));
    // Two values under one name make a list: index 0 is alice and index 1 is bob. This gives the
    // script its single data source; "plain" is defined with one value and adds none.
    doc.variables().addValueToVariable(L"user", L"alice");
    doc.variables().addValueToVariable(L"user", L"bob");
    // Values of this variable are not to be saved, so its name must be absent from the file and
    // from the loaded variables, leaving "plain,user".
    doc.defineVariable(L"transient", L"t")->setSaveValues(false);
    doc.defineVariable(L"plain", L"value");
}

// Names of the steps in document order, parents before children. Items of other kinds add no name
// but are still descended into, so steps inside a suite are found.
std::vector<std::wstring> stepNames(ScriptItem& root)
{
    std::vector<std::wstring> names;
    // An explicit stack replaces recursion. Children are pushed last to first because the back is
    // popped first: for first and second, second is pushed, then first, and first comes out next
    // with its whole subtree before second. Pushing them forwards would reverse the names the
    // tests compare.
    std::vector<ScriptItem*> pending { &root };
    while (!pending.empty()) {
        ScriptItem* item = pending.back();
        pending.pop_back();
        if (auto* step = dynamic_cast<Step*>(item))
            names.push_back(step->getName());
        for (auto it = item->getSubItems().rbegin(); it != item->getSubItems().rend(); ++it)
            pending.push_back(it->get());
    }
    return names;
}

// Counts the item itself and then its descendants, so a response nested at any depth adds one.
int countResponses(ScriptItem& item)
{
    int count = dynamic_cast<Response*>(&item) ? 1 : 0;
    for (const auto& child : item.getSubItems())
        count += countResponses(*child);
    return count;
}

// Shares its name with the class under test. Inside the tests the plain name means this fixture,
// which is why the answer type is written as ostrel::DocumentFile::SaveResponsesAnswer.
class DocumentFile : public ::testing::Test {
protected:
    DocumentFile()
    {
        preferences.ints[L"Enable Recording on Startup"] = 0;
        // With 1, responses are saved without a question, so tests that install no question
        // callback still get their response back.
        preferences.ints[L"Save Responses"] = 1;
        // The presenter is set through a static call and is not tied to one document, so the
        // destructor has to take it out again; otherwise messages of later tests would still go to
        // this fixture's list.
        MiscUtils::setMessagePresenter(presenter);
    }
    ~DocumentFile() override { MiscUtils::setMessagePresenter(nullptr); }
    DocumentFile(const DocumentFile&) = delete;
    DocumentFile& operator=(const DocumentFile&) = delete;
    // The document receives the address of the fixture's preferences, so it must not outlive the
    // fixture. Tests keep it in a local variable, which ends earlier.
    std::unique_ptr<COstrelDoc> makeDocument()
    {
        auto doc = std::make_unique<COstrelDoc>(&preferences);
        return doc;
    }
    std::wstring path(const std::string& name) const { return fromUtf8(dir.file(name).string()); }

    TempDir dir;
    FakePreferences preferences;
    std::shared_ptr<test::KeptMessages> presenter = std::make_shared<test::KeptMessages>();
};

TEST_F(DocumentFile, FileKindsFollowTheNameEndingCaseSensitively)
{
    // Only the lower-case endings count, and the dot belongs to them: "a.OL" and a bare "ol" are
    // no scripts. Of the four script endings, .ox and .oxt are XML, and .oxt alone marks a
    // template or tool.
    const struct {
        const wchar_t* path;
        bool script;
        bool xml;
        bool templateOrTool;
    } cases[] = {
        { L"a.ol", true, false, false },
        { L"a.olt", true, false, false },
        { L"a.ox", true, true, false },
        { L"a.oxt", true, true, true },
        { L"a.OL", false, false, false },
        { L"a.olx", false, false, false },
        { L"a.html", false, false, false },
        { L"ol", false, false, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(toUtf8(c.path));
        EXPECT_EQ(isScriptPath(c.path), c.script);
        EXPECT_EQ(isXmlDocumentPath(c.path), c.xml);
        EXPECT_EQ(isTemplateOrToolPath(c.path), c.templateOrTool);
    }
    auto doc = makeDocument();
    // A path that is no script path is not read as one. The open succeeds, the path is kept as the
    // page to open, and the document holds a new script with its one step.
    EXPECT_TRUE(doc->file().onOpenDocument(L"/tmp/script.OL"));
    EXPECT_EQ(doc->file().getPageToOpen(), L"/tmp/script.OL");
    EXPECT_EQ(stepNames(doc->getRoot()), std::vector<std::wstring> { L"Step 1" });
}

TEST_F(DocumentFile, ScriptsRoundTripInEveryForm)
{
    for (const char* name : { "s.ol", "s.olt", "s.ox" }) {
        SCOPED_TRACE(name);
        auto original = makeDocument();
        fillScript(*original);
        // Taken before the save because saving uses up an id. If it is 10 here, the saved document
        // goes on with 11 while the loaded one starts at 10.
        const long nextBefore = original->getIdManager().peekNextId();
        ASSERT_TRUE(original->file().onSaveDocument(path(name)));
        EXPECT_EQ(original->getIdManager().peekNextId(), nextBefore + 1); // saving takes an id
        EXPECT_FALSE(original->isModified());

        auto loaded = makeDocument();
        loaded->addUndo(std::unique_ptr<Undo>(std::make_unique<EmptyUndo>()));
        ASSERT_TRUE(loaded->file().onOpenDocument(path(name)));
        EXPECT_EQ(loaded->getVersion(), FORMAT_VERSION_CODE);
        EXPECT_EQ(stepNames(loaded->getRoot()), (std::vector<std::wstring> { L"first", L"second" }));
        EXPECT_EQ(countResponses(loaded->getRoot()), 1);
        EXPECT_EQ(loaded->variables().names(), L"plain,user");
        // Indexes start at 0, so [1] is the second value. Getting bob shows that the whole list
        // came back, not just a current value.
        EXPECT_EQ(loaded->expandVariables(L"${user[1]}"), L"bob");
        EXPECT_EQ(loaded->dataSources().map().size(), 1U);
        EXPECT_EQ(loaded->getIdManager().peekNextId(), nextBefore);
        EXPECT_TRUE(loaded->getUndoStack().empty());
        EXPECT_TRUE(loaded->file().getLoadWarnings().empty());
        EXPECT_FALSE(loaded->isModified());
        // The last own step is where recording goes on.
        ASSERT_NE(loaded->play().getCurrentStep(), nullptr);
        EXPECT_EQ(loaded->play().getCurrentStep()->getName(), L"second");
    }
}

TEST_F(DocumentFile, XmlBodyHoldsItsPartsInOrder)
{
    auto doc = makeDocument();
    fillScript(*doc);
    ASSERT_TRUE(doc->file().onSaveDocument(path("s.ox")));
    const std::string xml = test::readFileBytes(dir.file("s.ox"));
    const auto variables = xml.find("<Variables");
    const auto nextId = xml.find("<nextScriptId");
    const auto sources = xml.find("<dataSources");
    const auto script = xml.find("<Script");
    // A missing tag has to stop the test here: npos is the largest value of its type, so an absent
    // last part would pass the "less than" checks below.
    ASSERT_NE(variables, std::string::npos);
    ASSERT_NE(nextId, std::string::npos);
    ASSERT_NE(sources, std::string::npos);
    ASSERT_NE(script, std::string::npos);
    EXPECT_LT(variables, nextId);
    EXPECT_LT(nextId, sources);
    EXPECT_LT(sources, script);
    EXPECT_EQ(xml.find("transient"), std::string::npos);
}

TEST_F(DocumentFile, OlderVersionsLoadThroughTheirGates)
{
    // The data sources enter the file somewhere after 20104 and no later than 20401. Versions on
    // both sides of that gate must load in both the binary and the XML form.
    const struct {
        int version;
        bool hasSources;
    } cases[] = { { 20103, false }, { 20104, false }, { 20401, true }, { 30000, true } };
    for (const auto& c : cases) {
        for (const char* name : { "old.ol", "old.ox" }) {
            SCOPED_TRACE(testing::Message() << c.version << " " << name);
            {
                auto doc = makeDocument();
                fillScript(*doc);
                WrittenFormat format;
                format.documentVersion = c.version;
                // Must stay alive during the save, and the enclosing block ends it before the file
                // is opened, so loading runs without a forced format.
                const ForceWrittenFormat force(format);
                ASSERT_TRUE(doc->file().onSaveDocument(path(name)));
            }
            // Only the XML form can be searched for a tag; for the binary form the data source
            // count after loading is the evidence.
            if (std::string(name).ends_with(".ox")) {
                const std::string xml = test::readFileBytes(dir.file(name));
                EXPECT_EQ(xml.find("<dataSources") != std::string::npos, c.hasSources);
            }
            auto loaded = makeDocument();
            // The streamed text is evaluated only when the assertion fails, so back() is not
            // called on the empty message list of a successful open.
            ASSERT_TRUE(loaded->file().onOpenDocument(path(name))) << toUtf8(presenter->shown.back().first);
            // The loaded document reports the version found in the file, not the program's own.
            EXPECT_EQ(loaded->getVersion(), c.version);
            EXPECT_EQ(stepNames(loaded->getRoot()), (std::vector<std::wstring> { L"first", L"second" }));
            // Without the registry the variable's source is gone: the sweep leaves none behind.
            EXPECT_EQ(loaded->dataSources().map().size(), c.hasSources ? 1U : 0U);
            EXPECT_EQ(loaded->getVariable(L"plain")->getValue(), L"value");
        }
    }
}

TEST_F(DocumentFile, NewerFilesLoadOnlyWhenTheUserAgrees)
{
    {
        auto doc = makeDocument();
        fillScript(*doc);
        WrittenFormat format;
        format.documentVersion = 40000;
        const ForceWrittenFormat force(format);
        ASSERT_TRUE(doc->file().onSaveDocument(path("new.ol")));
    }
    for (const bool agree : { false, true }) {
        SCOPED_TRACE(agree);
        auto doc = makeDocument();
        int asked = 0;
        // The answer decides the result of the open: with true the two saved steps load, with
        // false the open fails and one step of a new script remains. The counter makes sure the
        // question is put exactly once.
        doc->file().setUpgradeQuestion([&](int file, int program) {
            ++asked;
            EXPECT_EQ(file, 40000);
            EXPECT_EQ(program, FORMAT_VERSION_CODE);
            return agree;
        });
        EXPECT_EQ(doc->file().onOpenDocument(path("new.ol")), agree);
        EXPECT_EQ(asked, 1);
        EXPECT_EQ(stepNames(doc->getRoot()).size(), agree ? 2U : 1U);
    }
}

TEST_F(DocumentFile, HeadersNoProgramWroteAreRefused)
{
    // Each header has a part out of range: a negative or far too large major, a minor of 100, a
    // negative patch.
    const CXArchive::Header headers[]
        = { { -1, 0, 0 }, { 1000, 0, 0 }, { 3, 100, 0 }, { 3, 1, -5 }, { 0x7FFFFFFF, 99, 99 } };
    for (const auto& header : headers) {
        SCOPED_TRACE(testing::Message() << header.major << "." << header.minor << "." << header.patch);
        CByteArrayStream stream;
        CXArchive archive(stream, ArchiveMode::Store);
        archive.out(header);
        // A reader that went past the header would meet a count of 4294967295 with no data behind
        // it, so the refusal has to come from the header itself.
        archive.out(L"count", std::uint32_t { 0xFFFFFFFF }); // variables that are not there
        archive.close();
        test::writeFileBytes(dir.file("odd.ol"), std::string(stream.GetBytes().begin(), stream.GetBytes().end()));
        auto doc = makeDocument();
        EXPECT_FALSE(doc->file().onOpenDocument(path("odd.ol")));
        EXPECT_EQ(stepNames(doc->getRoot()), std::vector<std::wstring> { L"Step 1" });
    }
}

TEST_F(DocumentFile, IdsAtOrAboveTheStoredNextIdRaiseIt)
{
    auto doc = makeDocument();
    fillScript(*doc);
    // The highest id in use is what the loaded counter must clear. With a highest id of 9 and a
    // stored next id of 3, loading has to continue at 10, or new items would repeat ids already in
    // the tree.
    long maxId = 0;
    for (const auto& [id, item] : doc->getItemCache())
        maxId = std::max(maxId, id);
    doc->getIdManager().reset(3); // as a damaged file would store it
    ASSERT_TRUE(doc->file().onSaveDocument(path("ids.ol")));
    auto loaded = makeDocument();
    ASSERT_TRUE(loaded->file().onOpenDocument(path("ids.ol")));
    EXPECT_EQ(loaded->getIdManager().peekNextId(), maxId + 1);
}

// A file of zero bytes is no failed open: the result is true, the path is kept and the root has no
// children, whereas a failed open leaves a script with "Step 1" and no path.
TEST_F(DocumentFile, EmptyXmlFileOpensAsAnEmptyScript)
{
    test::writeFileBytes(dir.file("empty.ox"), "");
    auto doc = makeDocument();
    ASSERT_TRUE(doc->file().onOpenDocument(path("empty.ox")));
    EXPECT_TRUE(doc->getRoot().getSubItems().empty());
    EXPECT_EQ(doc->getPathName(), path("empty.ox"));
}

TEST_F(DocumentFile, SaveResponsesChoices)
{
    // Preference 0 leaves responses out, 1 saves them and 2 asks, but only if the script has a
    // response. The last row therefore expects no question although the preference is 2.
    const struct {
        const char* name;
        int preference;
        bool withResponses;
        int answer; // -1: no question expected; else 1 = save them, 0 = leave them out
        int expectedResponses;
    } cases[] = {
        { "never", 0, true, -1, 0 },
        { "always", 1, true, -1, 1 },
        { "ask, saved", 2, true, 1, 1 },
        { "ask, left out", 2, true, 0, 0 },
        { "ask without responses", 2, false, -1, 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        preferences.ints[L"Save Responses"] = c.preference;
        auto doc = makeDocument();
        fillScript(*doc);
        // Goes from the root to the suite and on to its first step, and removes that step's
        // children, among them the only response.
        if (!c.withResponses)
            doc->getRoot().getSubItems().front()->getSubItems().front()->clear();
        int asked = 0;
        // The second member of the answer is false, so the choice holds for this save only; the
        // next test covers a remembered one.
        doc->file().setSaveResponsesQuestion([&] {
            ++asked;
            return ostrel::DocumentFile::SaveResponsesAnswer { c.answer == 1, false };
        });
        ASSERT_TRUE(doc->file().onSaveDocument(path("r.ox")));
        EXPECT_EQ(asked, c.answer >= 0 ? 1 : 0);
        const std::string xml = test::readFileBytes(dir.file("r.ox"));
        // Holds in all five cases: even where the response is saved, the name of its container
        // does not appear in the file.
        EXPECT_EQ(xml.find("ResponsesItem"), std::string::npos);
        auto loaded = makeDocument();
        ASSERT_TRUE(loaded->file().onOpenDocument(path("r.ox")));
        EXPECT_EQ(countResponses(loaded->getRoot()), c.expectedResponses);
    }
}

TEST_F(DocumentFile, RememberedAnswerGoesIntoThePreferencesFile)
{
    // The answer is "leave them out, and remember it", which turns the preference into 0. The
    // first store and its settings are gone when the block ends, so the second pair can know the
    // value only from the file.
    const auto ini = dir.file("prefs.ini");
    {
        settings::Settings settings(ini);
        Preferences store(settings);
        store.load();
        store.setInt(L"Enable Recording on Startup", 0);
        COstrelDoc doc(&store);
        fillScript(doc);
        doc.file().setSaveResponsesQuestion([] { return ostrel::DocumentFile::SaveResponsesAnswer { false, true }; });
        ASSERT_TRUE(doc.file().onSaveDocument(path("remembered.ol")));
        EXPECT_EQ(store.getInt(L"Save Responses"), 0);
    }
    settings::Settings reread(ini);
    Preferences store(reread);
    store.load();
    EXPECT_EQ(store.getInt(L"Save Responses"), 0);
}

TEST_F(DocumentFile, FailedSaveKeepsTheOldFile)
{
    auto doc = makeDocument();
    fillScript(*doc);
    ASSERT_TRUE(doc->file().onSaveDocument(path("keep.ol")));
    const std::string before = test::readFileBytes(dir.file("keep.ol"));
    doc->getRoot().addItem(std::make_unique<UnwritableItem>(doc.get()));
    // The successful save cleared the flag. It is set again so that the check below shows a failed
    // save leaves unsaved changes marked as such.
    doc->setModifiedFlag();
    EXPECT_FALSE(doc->file().onSaveDocument(path("keep.ol")));
    ASSERT_EQ(presenter->shown.size(), 1U);
    EXPECT_NE(presenter->shown.front().first.find(L"cannot write this item"), std::wstring::npos);
    EXPECT_EQ(test::readFileBytes(dir.file("keep.ol")), before);
    EXPECT_TRUE(doc->isModified());
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1); // nothing left beside it
}

TEST_F(DocumentFile, FailedOpenLeavesANewUntitledScript)
{
    auto doc = makeDocument();
    // The document that meets the bad file already has content and an undo entry, so the checks
    // tell a real reset from a document that was simply new.
    fillScript(*doc);
    ASSERT_TRUE(doc->file().onSaveDocument(path("good.ol")));
    const std::string good = test::readFileBytes(dir.file("good.ol"));
    // Half of a good file starts with a valid header, so the open fails later, while the contents
    // are being read.
    test::writeFileBytes(dir.file("bad.ol"), good.substr(0, good.size() / 2));
    doc->addUndo(std::unique_ptr<Undo>(std::make_unique<EmptyUndo>()));

    EXPECT_FALSE(doc->file().onOpenDocument(path("bad.ol")));
    EXPECT_TRUE(doc->getPathName().empty());
    EXPECT_FALSE(doc->isModified());
    EXPECT_EQ(stepNames(doc->getRoot()), std::vector<std::wstring> { L"Step 1" });
    EXPECT_TRUE(doc->getUndoStack().empty());
    EXPECT_EQ(test::readFileBytes(dir.file("good.ol")), good);

    EXPECT_FALSE(doc->file().onOpenDocument(path("missing.ol")));
}

TEST_F(DocumentFile, MissingToolOfABindingBecomesALoadWarning)
{
    auto doc = makeDocument();
    auto& step = *doc->getRoot().addItem(std::make_unique<Step>(doc.get(), L"uses a tool"));
    // The tool's path lies in the test's own directory and is never created. The script must still
    // open, with the problem reported as a single warning.
    step.addItem(std::make_unique<TemplateBinding>(doc.get(), fromUtf8(dir.file("gone.oxt").string())));
    ASSERT_TRUE(doc->file().onSaveDocument(path("binding.ox")));
    auto loaded = makeDocument();
    ASSERT_TRUE(loaded->file().onOpenDocument(path("binding.ox")));
    ASSERT_EQ(loaded->file().getLoadWarnings().size(), 1U);
    EXPECT_NE(loaded->file().getLoadWarnings().front().find(L"Unable to load external tool/template from path"),
        std::wstring::npos);
}

// Covers a template without a test, a tool with a step and a tool without one. The first two open;
// the empty tool can be saved but is refused on opening.
TEST_F(DocumentFile, TemplatesAndToolsNeverAddANullItem)
{
    auto doc = makeDocument();
    fillScript(*doc); // no test in it: the template holds none
    ASSERT_TRUE(doc->file().onSaveDocument(path("t.oxt")));
    auto loaded = makeDocument();
    ASSERT_TRUE(loaded->file().onOpenDocument(path("t.oxt")));
    EXPECT_TRUE(loaded->getRoot().getSubItems().empty());
    EXPECT_EQ(loaded->getVariable(L"plain")->getValue(), L"value");
    EXPECT_FALSE(loaded->file().isToolDocument());

    auto tool = makeDocument();
    tool->getRoot().addItem(std::make_unique<Step>(tool.get(), L"tool step"));
    // Templates and tools share the .oxt ending, so this flag, not the name, tells them apart. It
    // has to be set before the save, and it comes back from the file along with the tool's name.
    tool->file().setToolDocument(true);
    tool->file().setToolName(L"My Tool");
    ASSERT_TRUE(tool->file().onSaveDocument(path("tool.oxt")));
    auto loadedTool = makeDocument();
    ASSERT_TRUE(loadedTool->file().onOpenDocument(path("tool.oxt")));
    EXPECT_TRUE(loadedTool->file().isToolDocument());
    EXPECT_EQ(loadedTool->file().getToolName(), L"My Tool");
    EXPECT_EQ(stepNames(loadedTool->getRoot()), std::vector<std::wstring> { L"tool step" });

    auto empty = makeDocument();
    empty->file().setToolDocument(true);
    ASSERT_TRUE(empty->file().onSaveDocument(path("empty-tool.oxt")));
    auto loadedEmpty = makeDocument();
    EXPECT_FALSE(loadedEmpty->file().onOpenDocument(path("empty-tool.oxt")));
    EXPECT_EQ(stepNames(loadedEmpty->getRoot()), std::vector<std::wstring> { L"Step 1" });
}

TEST_F(DocumentFile, NewScriptFollowsTheRootItemPreference)
{
    for (const int rootType : { 0, 1, 2 }) {
        SCOPED_TRACE(rootType);
        preferences.ints[L"Root Item Type"] = rootType;
        auto doc = makeDocument();
        // A null entry is enough, since the test only looks at whether the new script empties the
        // redo stack.
        doc->getRedoStack().push_back(nullptr);
        ASSERT_TRUE(doc->file().onNewDocument());
        ASSERT_EQ(doc->getRoot().getSubItems().size(), 1U);
        const ScriptItem& top = *doc->getRoot().getSubItems().front();
        // Type 0 puts a suite at the top, and the other two do not. In all three cases the root
        // has one child and the current step is "Step 1".
        EXPECT_EQ(dynamic_cast<const SuiteItem*>(&top) != nullptr, rootType == 0);
        ASSERT_NE(doc->play().getCurrentStep(), nullptr);
        EXPECT_EQ(doc->play().getCurrentStep()->getName(), L"Step 1");
        EXPECT_TRUE(doc->getRedoStack().empty());
    }
}

} // namespace
} // namespace ostrel
