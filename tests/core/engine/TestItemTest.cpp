// Tests and their templates: binding, changing the template, the archive form.
#include "core/engine/TestItem.h"

#include "core/engine/Step.h"
#include "core/model/TemplateBinding.h"
#include "core/model/Variable.h"
#include "core/model/WrittenFormat.h"
#include "base/Text.h"
#include "tests/support/ArchiveForms.h"
#include "tests/support/TestDocument.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

using namespace ostrel;
using namespace ostrel::test;

namespace {

constexpr wchar_t PLACEHOLDER = L'_';

// A test holding one step per name ("_" is a placeholder), in a fresh document.
std::unique_ptr<TestItem> makeTest(TestDocument& document, std::wstring_view children)
{
    // The children keep a raw pointer to the document, so callers declare the document before the
    // test and it outlives the test. Children are added in string order, so "A_B" gives step A, a
    // placeholder and step B.
    auto test = std::make_unique<TestItem>(&document, L"Login");
    for (const wchar_t c : children) {
        if (c == PLACEHOLDER)
            test->addItem(std::make_unique<TemplateBinding>(&document));
        else
            test->addItem(std::make_unique<Step>(&document, std::wstring(1, c)));
    }
    return test;
}

// The children as "name" (own) or "name*" (inherited), "_" for a placeholder, joined by ",".
std::wstring describe(const ScriptItem& test)
{
    // The star comes from the step's inherited flag, so two steps with the same name can still be
    // told apart. A child that is neither a step nor a placeholder shows as "?", which makes the
    // comparison fail visibly.
    std::wstring text;
    for (const auto& child : test.getSubItems()) {
        if (!text.empty())
            text += L",";
        if (const auto* step = dynamic_cast<const Step*>(child.get()))
            text += step->getName() + (step->getIsInherited() ? L"*" : L"");
        else if (dynamic_cast<const TemplateBinding*>(child.get()))
            text += PLACEHOLDER;
        else
            text += L"?";
    }
    return text;
}

// Writes a template whose test holds one step per name, with the given saved variables.
std::wstring writeTemplateFile(const std::filesystem::path& path, std::wstring_view steps,
    const std::vector<std::pair<std::wstring, std::wstring>>& variables = {})
{
    // The document lives only for this call, so what a later binding gets can come only from the
    // file. Calling this again with the same path replaces the content, which several tests use to
    // change a template under an unchanged name.
    TestDocument document;
    for (const auto& [name, value] : variables)
        document.addVariable(std::make_shared<Variable>(&document, name, value));
    const std::unique_ptr<TestItem> test = makeTest(document, steps);
    test->writeTemplate(path);
    return fromUtf8(path.string());
}

// One binding: own is the child string for makeTest, where "_" marks a placeholder, inherited
// names the template's steps, and expected is in the form that describe returns.
struct BindCase {
    const wchar_t* own;
    const wchar_t* inherited;
    const wchar_t* expected;
};

TEST(TestItem, BindingInterleavesOwnItemsWithInheritedOnes)
{
    // Inherited steps fill the placeholders from left to right. For "A_B_C" with XY, X takes the
    // first gap and Y the second, while A, B and C stay in place. In "_Y_" with XYZ, X and Z fill
    // the gaps and the own Y stands for the template's Y, so no Y* appears.
    const BindCase cases[] = {
        { L"A_B_C", L"XY", L"A,X*,B,Y*,C" },
        { L"A_B", L"XYZ", L"A,X*,B,Y*,Z*" }, // inherited items beyond the placeholders follow
        { L"A___", L"X", L"A,X*" }, // surplus placeholders disappear
        { L"__", L"XYZ", L"X*,Y*,Z*" },
        { L"", L"XY", L"X*,Y*" },
        { L"_Y_", L"XYZ", L"X*,Y,Z*" }, // an own step takes the place of the template's step
        { L"XX", L"X", L"X,X" }, // a second own step of that name is kept, not destroyed
        { L"AB", L"", L"A,B" },
    };
    const TempDir dir;
    for (const BindCase& c : cases) {
        SCOPED_TRACE(toUtf8(std::wstring(c.own) + L" + " + c.inherited));
        // Each case overwrites the same file. The test below is new each time, so the repeated
        // path still counts as a change of template and triggers a binding.
        const std::wstring path = writeTemplateFile(dir.file("base.oxt"), c.inherited);
        TestDocument document;
        std::unique_ptr<TestItem> test = makeTest(document, c.own);
        test->setTemplate(path);
        EXPECT_EQ(describe(*test), c.expected);
        // The template's steps are read from a file, yet after binding they must belong to the
        // document of the test that shows them, just like its own steps.
        for (const auto& child : test->getSubItems())
            EXPECT_EQ(child->getDocument(), &document);
    }
}

TEST(TestItem, BindingAddsOnlyTheTemplateVariablesTheDocumentLacks)
{
    const TempDir dir;
    // The template brings V and W while the document already has its own W. Only V may be added,
    // because a template must not overwrite a value the document has set.
    const std::wstring path
        = writeTemplateFile(dir.file("vars.oxt"), L"X", { { L"V", L"from template" }, { L"W", L"from template" } });
    TestDocument document;
    document.addVariable(std::make_shared<Variable>(&document, L"W", L"mine"));
    std::unique_ptr<TestItem> test = makeTest(document, L"");
    test->setTemplate(path);
    // The next line dereferences the variable, so a missing V has to end the test here.
    ASSERT_TRUE(document.getVariable(L"V"));
    EXPECT_EQ(document.getVariable(L"V")->getValue(), L"from template");
    EXPECT_EQ(document.getVariable(L"W")->getValue(), L"mine");
}

TEST(TestItem, ChangingTheTemplateTurnsInheritedItemsIntoPlaceholders)
{
    const TempDir dir;
    const std::wstring first = writeTemplateFile(dir.file("first.oxt"), L"XY");
    const std::wstring second = writeTemplateFile(dir.file("second.oxt"), L"Z");
    TestDocument document;
    std::unique_ptr<TestItem> test = makeTest(document, L"A_B_");
    test->setTemplate(first);
    ASSERT_EQ(describe(*test), L"A,X*,B,Y*");
    // The id identifies the inherited step object itself. Its name would still be X after a
    // needless new binding, so comparing names alone could not show that the step was left
    // untouched.
    const long inheritedId = test->getSubItems()[1]->getId();

    test->setTemplate(first); // the same name changes nothing
    EXPECT_EQ(test->getSubItems()[1]->getId(), inheritedId);

    // Clearing the name binds nothing, but each inherited step leaves a placeholder where it
    // stood. X* and Y* become "_", so the next template can fill the same positions between A and
    // B.
    test->setTemplate(L"");
    EXPECT_EQ(describe(*test), L"A,_,B,_");
    EXPECT_EQ(test->getTemplate(), L"");

    // Z fills the first placeholder. The second has nothing left to take and disappears, so the
    // trailing "_" is gone.
    test->setTemplate(second);
    EXPECT_EQ(describe(*test), L"A,Z*,B");

    // A template that is not there leaves the placeholders for the next binding.
    test->setTemplate(L"");
    // Clearing the second template turned Z* back into one placeholder, giving "A,_,B". The failed
    // binding must not drop it as a surplus one.
    test->setTemplate(fromUtf8(dir.file("missing.oxt").string()));
    EXPECT_EQ(describe(*test), L"A,_,B");
}

TEST(TestItem, TemplateFoundInTheTemplatesFolderByItsBareName)
{
    const TempDir dir;
    // The value is copied into a string because the pointer from getenv may become invalid once
    // setenv changes the environment.
    const std::string oldData = std::getenv("XDG_DATA_HOME") ? std::getenv("XDG_DATA_HOME") : "";
    ::setenv("XDG_DATA_HOME", dir.path().c_str(), 1);
    // The folder is asked for only after XDG_DATA_HOME points at the temporary directory, so the
    // template is written there and not into the user's real data folder.
    const std::wstring folder = TestItem::getTemplatesFolder();
    ASSERT_FALSE(folder.empty());
    writeTemplateFile(std::filesystem::path(toUtf8(folder)) / "shared.oxt", L"X");
    TestDocument document;
    std::unique_ptr<TestItem> test = makeTest(document, L"A");
    // The name has no directory part, so it can be found only through the templates folder.
    test->setTemplate(L"shared.oxt");
    EXPECT_EQ(describe(*test), L"A,X*");
    if (oldData.empty())
        ::unsetenv("XDG_DATA_HOME");
    else
        ::setenv("XDG_DATA_HOME", oldData.c_str(), 1);
}

TEST(TestItem, SavedTestHoldsPlaceholdersAndBindsAgainOnLoad)
{
    const TempDir dir;
    const std::wstring path = writeTemplateFile(dir.file("base.oxt"), L"XY");
    // The binary and the XML form must behave alike, so the whole cycle of binding, saving,
    // changing the template and loading runs once for each.
    for (const ArchiveForm form : BOTH_FORMS) {
        SCOPED_TRACE(formName(form));
        TestDocument document;
        std::unique_ptr<TestItem> test = makeTest(document, L"A_B_");
        test->setTemplate(path);
        test->setExpanded(1);
        test->getReferences() = { 7, 9 };
        const auto bytes = storeArchive(form, &document, [&](CXArchive& ar) { ar.out(test.get()); });
        EXPECT_EQ(asText(bytes).find("\"X\""), std::string::npos) << "inherited steps are not stored";

        // The template changes between save and load: the test shows its present content.
        writeTemplateFile(dir.file("base.oxt"), L"XYZ");
        TestDocument loader;
        loader.setVersion(WrittenFormat::CURRENT_DOCUMENT_VERSION);
        std::unique_ptr<TestItem> read;
        loadArchive(form, bytes, &loader, [&](CXArchive& ar) {
            ar.in(read);
            // An empty warning list shows that the template was found and bound during the load.
            EXPECT_TRUE(ar.getLoadWarnings().empty());
        });
        ASSERT_TRUE(read);
        // The file holds A, a placeholder, B and a placeholder. On loading, X and Y fill the two
        // gaps and the new Z follows at the end.
        EXPECT_EQ(describe(*read), L"A,X*,B,Y*,Z*");
        EXPECT_EQ(read->getTitle(), L"Login");
        EXPECT_EQ(read->getExpanded(), 1);
        EXPECT_EQ(read->getReferences(), (std::vector<std::int32_t> { 7, 9 }));
        // The template goes back to XY so that the next form starts from the same content as the
        // first.
        writeTemplateFile(dir.file("base.oxt"), L"XY");
    }
}

TEST(TestItem, OlderSchemasLoadWithoutExpansionReferencesOrTexts)
{
    for (const ArchiveForm form : BOTH_FORMS) {
        // Each schema adds something: expansion from 2, references from 3, item name and
        // documentation from 4. Schema 3, for example, gives back expansion 1 and the reference 3,
        // but both texts are empty.
        for (const std::uint32_t schema : { 1U, 2U, 3U, 4U }) {
            SCOPED_TRACE(std::string(formName(form)) + " schema " + std::to_string(schema));
            TestDocument document;
            std::unique_ptr<TestItem> test = makeTest(document, L"A");
            test->setExpanded(1);
            test->getReferences() = { 3 };
            test->setItemName(L"Pays by card");
            // The text has characters that XML must escape, and a carriage return, which an XML
            // parser would turn into a plain line feed if it were written raw.
            test->setDocumentation(L"Needs <a card> & a\r\nsecond line");
            std::vector<std::uint8_t> bytes;
            {
                // The forced format is confined to this block, so it shapes the stored bytes but
                // is gone before the loader reads them.
                WrittenFormat older;
                older.schemas["TestItem"] = schema;
                ForceWrittenFormat forced(std::move(older));
                bytes = storeArchive(form, &document, [&](CXArchive& ar) { ar.out(test.get()); });
            }
            // The schema number in the bytes has to agree with the older field layout, since the
            // reader decides by that number which fields to expect.
            bytes = forceStoredSchema(form, std::move(bytes), "TestItem", schema);
            TestDocument loader;
            loader.setVersion(WrittenFormat::CURRENT_DOCUMENT_VERSION);
            loader.setVersion(WrittenFormat::CURRENT_DOCUMENT_VERSION);
            std::unique_ptr<TestItem> read;
            loadArchive(form, bytes, &loader, [&](CXArchive& ar) { ar.in(read); });
            ASSERT_TRUE(read);
            EXPECT_EQ(read->getTitle(), L"Login");
            EXPECT_EQ(read->getExpanded(), schema >= 2 ? 1 : 0);
            EXPECT_EQ(
                read->getReferences(), schema >= 3 ? std::vector<std::int32_t> { 3 } : std::vector<std::int32_t> {});
            // The name and documentation from the documentation sheet: none before schema 4.
            EXPECT_EQ(read->getItemName(), schema >= 4 ? L"Pays by card" : L"");
            EXPECT_EQ(read->getDocumentation(), schema >= 4 ? L"Needs <a card> & a\r\nsecond line" : L"");
            EXPECT_EQ(describe(*read), L"A");
        }
    }
}

TEST(TestItem, MissingTemplateOnLoadIsALoadWarningAndKeepsPlaceholders)
{
    const TempDir dir;
    const std::filesystem::path file = dir.file("gone.oxt");
    const std::wstring path = writeTemplateFile(file, L"X");
    TestDocument document;
    std::unique_ptr<TestItem> test = makeTest(document, L"A_");
    test->setTemplate(path);
    const auto bytes = storeArchive(ArchiveForm::Xml, &document, [&](CXArchive& ar) { ar.out(test.get()); });
    // The file is removed after storing and before loading, so the saved test names a template
    // that can no longer be read.
    std::filesystem::remove(file);
    TestDocument loader;
    loader.setVersion(WrittenFormat::CURRENT_DOCUMENT_VERSION);
    std::unique_ptr<TestItem> read;
    std::vector<std::wstring> warnings;
    loadArchive(ArchiveForm::Xml, bytes, &loader, [&](CXArchive& ar) {
        ar.in(read);
        // The warnings belong to the archive, which is available only inside this callback, so
        // they are copied out for the checks below.
        warnings = ar.getLoadWarnings();
    });
    ASSERT_TRUE(read);
    // The load still succeeds. The unfilled placeholder stays, so a later binding can put the step
    // back in its place after A.
    EXPECT_EQ(describe(*read), L"A,_");
    ASSERT_EQ(warnings.size(), 1U);
    EXPECT_EQ(warnings.front(), L"Error while binding template: " + path);
}

TEST(TestItem, TemplateThatExtendsItselfBindsOnceInsteadOfRecursing)
{
    const TempDir dir;
    const std::filesystem::path file = dir.file("self.oxt");
    const std::wstring path = fromUtf8(file.string());
    {
        TestDocument document;
        std::unique_ptr<TestItem> test = makeTest(document, L"X");
        test->setTemplate(path); // nothing there yet: the name is kept
        // The test still carries the template name set above, so the file it writes names itself
        // as its own template.
        test->writeTemplate(file);
    }
    TestDocument document;
    std::unique_ptr<TestItem> test = makeTest(document, L"A");
    test->setTemplate(path);
    // Step X arrives once. Following the file's reference to itself would either never end or add
    // X again.
    EXPECT_EQ(describe(*test), L"A,X*");
}

} // namespace
