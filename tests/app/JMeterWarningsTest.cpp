/*
 * Checks the text that warns about script items needing attention after an export to JMeter. Each
 * test builds a small script under one step, passes its root to collectJMeterWarnings and compares
 * the result: a heading followed by numbered entries, or an empty string when there is nothing to
 * warn about.
 */
#include "app/shell/JMeterWarnings.h"

#include "app/items/checks/Assertion.h"
#include "app/items/checks/ContentCheckItem.h"
#include "app/items/checks/Timer.h"
#include "app/items/http/Request.h"
#include "app/items/variables/VariableSetter.h"
#include "app/shell/DocumentFile.h"
#include "app/shell/OstrelDoc.h"
#include "core/browser/ClickItem.h"
#include "core/engine/Step.h"

#include <gtest/gtest.h>

namespace ostrel {
namespace {

constexpr std::wstring_view HEADING = L"Your script contains items which may require adjustment after Export: \r\n";

// A new, reset document with one step, ready for items. The document owns the step, so the pointer
// is valid only as long as this object lives.
struct ExportScript {
    ExportScript()
    {
        document.file().onNewDocument();
        document.file().resetDocument();
        step = static_cast<Step*>(document.getRoot().addItem(std::make_unique<Step>(&document, L"Step 1")));
    }
    template <typename T> T& add(ScriptItem& parent)
    {
        return static_cast<T&>(*parent.addItem(std::make_unique<T>(&document)));
    }
    COstrelDoc document;
    Step* step = nullptr;
};

// Builds one entry as the export text has it: numbered(1, L"X") gives a line break, " 1.", a tab,
// "X", a space and another line break.
std::wstring numbered(int number, std::wstring_view text)
{
    return L"\r\n " + std::to_wstring(number) + L".\t" + std::wstring(text) + L" \r\n";
}

TEST(JMeterWarnings, UnsupportedItemsAreNamedOnceAndNumbered)
{
    ExportScript script;
    script.add<ClickItem>(*script.step);
    script.add<Timer>(*script.step);
    // A second click item, which must not add a second entry; the request below it adds none at
    // all.
    script.add<ClickItem>(*script.step);
    script.add<Request>(*script.step);
    EXPECT_EQ(collectJMeterWarnings(script.document.getRoot()),
        std::wstring(HEADING)
            + numbered(1,
                L"Your script contains items of type 'Click' which are not supported by JMeter and were not exported.")
            + numbered(2,
                L"Your script contains items of type 'Timer' which are not supported by JMeter and were not "
                L"exported."));
    // A space goes between a small letter and the capital after it, and a final "Item" is dropped.
    // A run of capitals is not split, hence "ODBCData Source".
    EXPECT_EQ(jmeterTypeName(L"CookieKiller"), L"Cookie Killer");
    EXPECT_EQ(jmeterTypeName(L"ClickItem"), L"Click");
    EXPECT_EQ(jmeterTypeName(L"ODBCDataSource"), L"ODBCData Source");
}

TEST(JMeterWarnings, MarkupChecksWarnOnlyInsideAssertions)
{
    {
        ExportScript script; // outside an assertion and nothing else: no warning
        auto& check = script.add<ContentCheckItem>(*script.step);
        check.setPattern(L"<b>Welcome</b>");
        check.setCheckRuntimeBodyContent(true);
        EXPECT_EQ(collectJMeterWarnings(script.document.getRoot()), L"");
    }
    ExportScript script;
    auto& request = script.add<Request>(*script.step);
    // Placing the same check inside an assertion is what makes it produce a warning.
    auto& assertion = script.add<Assertion>(request);
    auto& check = script.add<ContentCheckItem>(assertion);
    check.setPattern(L"<b>Welcome</b>");
    check.setCheckRuntimeBodyContent(true);
    request.setTargetFrame(L"main");
    auto& setter = script.add<VariableSetter>(*script.step);
    setter.setType(VariableSetter::TYPE_REGEX);
    const std::wstring warnings = collectJMeterWarnings(script.document.getRoot());
    EXPECT_EQ(warnings.find(HEADING), 0U);
    EXPECT_NE(warnings.find(L" 1.\tSome Assertions contain Content Checks"), std::wstring::npos) << toUtf8(warnings);
    EXPECT_NE(warnings.find(L" 2.\tYour script accesses multiple frames"), std::wstring::npos) << toUtf8(warnings);
    EXPECT_NE(
        warnings.find(L" 3.\tYour script contains Variable Setters using Regular Expressions."), std::wstring::npos)
        << toUtf8(warnings);
    // Three causes give three entries, so no fourth number may appear.
    EXPECT_EQ(warnings.find(L" 4."), std::wstring::npos);
}

} // namespace
} // namespace ostrel
