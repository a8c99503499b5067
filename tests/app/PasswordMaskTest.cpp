// What a tester typed into a password field stays in the script (files, copies, the JMeter plan
// that must log in) and is masked wherever people read it: reports, exports and logs.
#include "tests/app/ExportTestBase.h"

#include "app/shell/DocumentFile.h"
#include "app/shell/DocumentExporter.h"
#include "app/items/http/Parameter.h"
#include "app/items/http/Request.h"
#include "app/tree/HandlerFactory.h"
#include "app/tree/HandlerHost.h"
#include "app/tree/ItemHandler.h"
#include "core/archive/Secrets.h"
#include "core/browser/FormPopulator.h"
#include "core/browser/FormValue.h"
#include "core/engine/Step.h"
#include "core/report/DocumentWriters.h"
#include "core/report/OstrelXmlWriter.h"
#include "core/report/ReportWriter.h"
#include "tests/support/LogCapture.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace ostrel {
namespace {

constexpr const char* SECRET = "s3cret-Pw";
constexpr const wchar_t* WIDE_SECRET = L"s3cret-Pw";

template <typename Item> void collect(ScriptItem& item, std::vector<Item*>& found)
{
    if (auto* typed = dynamic_cast<Item*>(&item))
        found.push_back(typed);
    for (const auto& child : item.getSubItems())
        collect(*child, found);
}

// The items of that class in tree order.
template <typename Item> std::vector<Item*> itemsOf(COstrelDoc& document)
{
    std::vector<Item*> found;
    collect(document.getRoot(), found);
    return found;
}

// A login as recording leaves it: a populator of the page's form (its values read from the
// page's controls) and the request the form sent, its password parameter marked from the page.
class PasswordMaskTest : public test::ExportTestBase {
protected:
    void SetUp() override
    {
        ExportTestBase::SetUp();
        auto& step = *doc.getRoot().addItem(std::make_unique<Step>(&doc, L"Log in"));
        auto& form = *step.addItem(std::make_unique<FormPopulator>(&doc));
        for (const char* type : { "text", "password" }) {
            const nlohmann::json control = { "input", type == std::string("text") ? "user" : "pw", "", type,
                type == std::string("text") ? "ann" : SECRET, false, "" };
            form.addItem(FormValue::fromControlState(&doc, control, true));
        }
        Request::Recorded sent;
        sent.url = L"http://127.0.0.1:1/login";
        sent.postData = std::string("user=ann&pw=") + SECRET;
        sent.passwordFields = { L"pw" };
        step.addItem(std::make_unique<Request>(&doc, sent));
    }
};

TEST_F(PasswordMaskTest, RecordingMarksOnlyPasswordFieldsAndTheirParameters)
{
    struct Case {
        const char* type;
        bool password;
    };
    const Case cases[]
        = { { "password", true }, { "PassWord", true }, { "text", false }, { "", false }, { "hidden", false } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        const auto value = FormValue::fromControlState(&doc, { "input", "f", "", c.type, "v", false, "" }, false);
        ASSERT_NE(value, nullptr);
        EXPECT_EQ(value->isPassword(), c.password);
    }
    const auto area = FormValue::fromControlState(&doc, { "textarea", "password", "", "", "v", false, "" }, false);
    EXPECT_FALSE(area->isPassword()) << "a name is no field type";

    std::map<std::wstring, bool> marked;
    for (Parameter* parameter : itemsOf<Parameter>(doc))
        marked[parameter->getName()] = parameter->isPassword();
    EXPECT_EQ(marked, (std::map<std::wstring, bool> { { L"user", false }, { L"pw", true } }));
}

// The saved script keeps the value and the mark in both file forms.
TEST_F(PasswordMaskTest, TheScriptKeepsTheSecretInBothFileForms)
{
    for (const char* name : { "login.ol", "login.ox" }) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(doc.file().onSaveDocument(path(name)));
        COstrelDoc loaded(&preferences);
        ASSERT_TRUE(loaded.file().onOpenDocument(path(name)));
        const std::vector<FormValue*> values = itemsOf<FormValue>(loaded);
        ASSERT_EQ(values.size(), 2U);
        EXPECT_FALSE(values[0]->isPassword());
        EXPECT_TRUE(values[1]->isPassword());
        EXPECT_EQ(values[1]->getValue(), WIDE_SECRET);
        const std::vector<Parameter*> parameters = itemsOf<Parameter>(loaded);
        ASSERT_EQ(parameters.size(), 2U);
        EXPECT_TRUE(parameters[1]->isPassword());
        EXPECT_EQ(parameters[1]->getValue(), WIDE_SECRET);
        // A copy of an item (a session's, a paste) is the script too.
        const auto copy = values[1]->clone(&loaded);
        EXPECT_EQ(static_cast<FormValue&>(*copy).getValue(), WIDE_SECRET);
        EXPECT_TRUE(static_cast<FormValue&>(*copy).isPassword());
    }
}

// Every report and export a tester can name shows the mask instead; the JMeter plan, a script to
// replay, keeps the value.
TEST_F(PasswordMaskTest, ReportsAndExportsMaskTheSecretAndTheJMeterPlanKeepsIt)
{
    struct Case {
        const char* writer;
        int legacyXml;
        bool keeps;
        const char* shows; // what must be there: the other field's value, the mask where shown
    };
    const Case cases[] = {
        { "ReportWriter", 0, false, "********" },
        { "ReportWriter", 1, false, "********" },
        { "SummaryReportWriter", 0, false, "Log in" },
        { "DocumentationReportWriter", 0, false, "Log in" },
        { "OstrelXmlWriter", 0, false, "<Value>********</Value>" },
        { "XmlWriter", 0, false, "<value>ann</value>" },
        { "JMeter18Writer", 0, true, "ann" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.writer) + " legacy " + std::to_string(c.legacyXml));
        preferences.ints[L"Legacy Report XML"] = c.legacyXml;
        const std::unique_ptr<DocumentWriter> writer = DocumentWriters::create(c.writer);
        ASSERT_NE(writer, nullptr);
        ASSERT_TRUE(doc.exporter().exportDocument(*writer, path("out"), L"", ExportMode::Replace));
        const std::string out = read("out");
        EXPECT_EQ(out.find(SECRET) != std::string::npos, c.keeps) << out;
        EXPECT_NE(out.find(c.shows), std::string::npos) << out;
    }
    // The archive form masks the form value too, the request's parameter URL-encoded.
    const std::unique_ptr<DocumentWriter> archive = DocumentWriters::create("XmlWriter");
    ASSERT_TRUE(doc.exporter().exportDocument(*archive, path("archive.xml"), L"", ExportMode::Replace));
    EXPECT_NE(read("archive.xml").find("<value>********</value>"), std::string::npos);
    // Exporting changed nothing of the script.
    EXPECT_EQ(itemsOf<FormValue>(doc)[1]->getValue(), WIDE_SECRET);
}

TEST_F(PasswordMaskTest, TreeLabelsShowTheMask)
{
    DefaultHandlerHost host;
    HandlerFactory handlers(doc, nullptr, host);
    std::vector<std::wstring> labels;
    for (ScriptItem* item : itemsOf<FormValue>(doc))
        labels.push_back(handlers.createHandler(*item)->getLabel());
    for (ScriptItem* item : itemsOf<Parameter>(doc))
        labels.push_back(handlers.createHandler(*item)->getLabel());
    EXPECT_EQ(labels, (std::vector<std::wstring> { L"user=ann", L"pw=********", L"user=ann", L"pw=********" }));
}

TEST_F(PasswordMaskTest, TheBodyOfARecordedFormIsLoggedWithoutItsValues)
{
    const test::LogCapture log("Request");
    Request::Recorded sent;
    sent.url = L"http://127.0.0.1:1/login?next=home";
    sent.postData = std::string("user=ann&pw=") + SECRET + "&remember";
    static_cast<void>(Request(&doc, sent));
    EXPECT_EQ(log.text().find(SECRET), std::string::npos) << log.text();
    EXPECT_EQ(log.text().find("ann"), std::string::npos) << log.text();
    EXPECT_NE(log.text().find("[user=********&pw=********&remember]"), std::string::npos) << log.text();
    EXPECT_NE(log.text().find("[next=********]"), std::string::npos) << log.text();
}

} // namespace
} // namespace ostrel
