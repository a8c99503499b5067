// What the test's page offers and what applying it does, without windows.
#include "app/tree/TestItemPage.h"

#include "base/Text.h"
#include "core/engine/Step.h"
#include "core/engine/TestItem.h"
#include "core/model/ReferenceItem.h"
#include "tests/app/TreeTestDocument.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

using namespace ostrel;
using namespace ostrel::test;

namespace {

// "name" for own steps, "name*" for inherited ones.
std::wstring describe(const ScriptItem& test)
{
    std::wstring text;
    for (const auto& child : test.getSubItems()) {
        // A child that is not a Step gives a null pointer here and shows as "?" rather than being
        // skipped, so an unexpected item still breaks the comparison.
        const auto* step = dynamic_cast<const Step*>(child.get());
        if (!text.empty())
            text += L",";
        text += step ? step->getName() + (step->getIsInherited() ? L"*" : L"") : L"?";
    }
    return text;
}

// A template whose test holds an empty step T1 and a step T2 with one child.
void writeTemplate(const std::filesystem::path& path)
{
    // Declared before the test so that it is destroyed after it; the test and its steps are all
    // built with a pointer to this document.
    TestDocument source;
    TestItem test(&source, L"Base");
    test.addItem(std::make_unique<Step>(&source, L"T1"));
    // The pointer addItem returns stays usable after ownership has moved into the test, which lets
    // the nested step go in below.
    auto* t2 = test.addItem(std::make_unique<Step>(&source, L"T2"));
    t2->addItem(std::make_unique<Step>(&source, L"inner"));
    test.writeTemplate(path);
}

// Applying a template adds its steps after the test's own. T1, the template's first empty step,
// arrives as an own step in each case, while T2 arrives inherited. Only a single empty step gives
// way: "Step 1" becomes "T1,T2*", but "A,B" becomes "A,B,T1,T2*".
TEST(TestItemPage, NewTemplateTakesTheLoneEmptyStepsPlaceWithItsFirstEmptyStep)
{
    const TempDir dir;
    writeTemplate(dir.file("base.oxt"));
    const std::wstring path = fromUtf8(dir.file("base.oxt").string());
    struct Case {
        const char* name;
        std::vector<const wchar_t*> steps; // own steps; "full" gets a child
        std::wstring expected;
    };
    const Case cases[] = {
        { "a new test with its one empty step", { L"Step 1" }, L"T1,T2*" },
        { "a step with content stays", { L"full" }, L"full,T1,T2*" },
        { "two steps stay", { L"A", L"B" }, L"A,B,T1,T2*" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new document for each case keeps steps and template from carrying over into the next.
        TreeTestDocument document;
        auto& test = document.add<TestItem>(*document.script, L"Login");
        for (const wchar_t* name : c.steps) {
            auto& step = document.add<Step>(test, name);
            // The view makes this compare characters; two plain wchar_t pointers would compare
            // addresses.
            if (std::wstring_view(name) == L"full")
                document.add<Step>(step, L"child");
        }
        // Loading first fills the fields this test does not set, so apply writes back the item's
        // own values for them.
        TestPageValues values = TestItemPage::load(test);
        values.templateName = path;
        values.title = L"Checkout";
        TestItemPage::apply(test, values);
        EXPECT_EQ(describe(test), c.expected);
        EXPECT_EQ(test.getTitle(), L"Checkout");
        EXPECT_EQ(test.getTemplate(), path);
    }
}

// The mapped flag sits on the reference, not on the test, so clearing one test's list may only
// unmap what no other test lists.
TEST(TestItemPage, ReferencesStayMappedWhileAnyTestCoversThem)
{
    TreeTestDocument document;
    auto& shared = document.add<ReferenceItem>(*document.script);
    auto& own = document.add<ReferenceItem>(*document.script);
    auto& first = document.add<TestItem>(*document.script, L"First");
    auto& second = document.add<TestItem>(*document.script, L"Second");
    const auto id = [](const ScriptItem& item) { return static_cast<std::int32_t>(item.getId()); };

    TestPageValues values = TestItemPage::load(first);
    values.references = { id(shared), id(own) };
    TestItemPage::apply(first, values);
    // Loaded afresh so that the first test's values are not applied to the second.
    values = TestItemPage::load(second);
    values.references = { id(shared) };
    TestItemPage::apply(second, values);
    EXPECT_TRUE(shared.getMapped());
    EXPECT_TRUE(own.getMapped());

    values = TestItemPage::load(first);
    values.references.clear();
    TestItemPage::apply(first, values);
    EXPECT_TRUE(shared.getMapped()) << "the second test still covers it";
    EXPECT_FALSE(own.getMapped());
    EXPECT_TRUE(first.getReferences().empty());

    // A reference the script no longer holds does not show on the page.
    second.getReferences().push_back(9999);
    EXPECT_EQ(TestItemPage::load(second).references, (std::vector<std::int32_t> { id(shared) }));
}

TEST(TestItemPage, ChooserTextCutsLongTitles)
{
    TreeTestDocument document;
    auto& reference = document.add<ReferenceItem>(*document.script);
    reference.setReferenceId(L"REQ-1");
    const std::wstring forty(40, L'a');
    struct Case {
        std::wstring title, expected;
    };
    // The limit of 40 characters applies to the title alone, without the "REQ-1 - " prefix. 40
    // pass unchanged; 41 are cut to 37 plus three dots, which makes 40 again.
    const Case cases[] = {
        { L"Login", L"REQ-1 - Login" },
        { forty, L"REQ-1 - " + forty },
        { forty + L"b", L"REQ-1 - " + std::wstring(37, L'a') + L"..." },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(toUtf8(c.title));
        reference.setTitle(c.title);
        EXPECT_EQ(TestItemPage::choiceText(reference), c.expected);
    }
}

TEST(TestItemPage, OffersOnlyTemplateFilesInNameOrder)
{
    const TempDir dir;
    // Written before a.oxt, so creation order differs from the expected name order.
    writeTemplate(dir.file("b.oxt"));
    writeTemplate(dir.file("a.oxt"));
    // Extension and content must both fit: the next two files have the right extension but hold no
    // test template, and template.txt is a real template under the wrong extension.
    writeFileBytes(dir.file("junk.oxt"), "not an archive");
    writeFileBytes(dir.file("tool.oxt"), "<?xml version=\"1.0\"?><root><WebScriptTool/></root>");
    writeTemplate(dir.file("template.txt"));
    EXPECT_EQ(
        TestItemPage::findTemplates(fromUtf8(dir.path().string())), (std::vector<std::wstring> { L"a.oxt", L"b.oxt" }));
    // A folder that does not exist gives an empty list, not an exception.
    EXPECT_TRUE(TestItemPage::findTemplates(fromUtf8(dir.file("none").string())).empty());
}

} // namespace
