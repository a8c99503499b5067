/*
 * Plays save items against a document in a temporary folder and checks what arrives on disk or at
 * a local SMTP sink. SetUp builds a step with recorded responses; a test then adds a SaveItem
 * naming a writer, sets its options and calls execute(). That call returns true here even when
 * nothing could be written, so the checks look at files, mails and child items instead. Later
 * tests store items in both archive forms at older schemas, and try the image lookup for mails
 * directly.
 */
#include "tests/app/ExportTestBase.h"

#include "app/shell/DocumentFile.h"
#include "app/items/http/Request.h"
#include "app/items/save/BrowserContentWriter.h"
#include "app/items/capture/FolderImage.h"
#include "app/items/save/MailComposer.h"
#include "app/items/save/ResponseTimeWriter.h"
#include "app/items/save/SaveItem.h"
#include "core/browser/Response.h"
#include "core/engine/ResponsesItem.h"
#include "core/engine/ScriptEngine.h"
#include "core/model/ScriptIterator.h"
#include "core/report/DocumentWriters.h"
#include "core/engine/Step.h"
#include "core/model/Variable.h"
#include "base/GenericException.h"
#include "core/browser/BrowserElements.h"
#include "core/report/DocumentWriters.h"
#include "tests/support/HttpFixtureServer.h"
#include "tests/support/ItemRoundTrip.h"
#include "tests/support/TestPlayable.h"
#include "tests/support/SmtpSink.h"
#include "app/items/capture/CaptureItem.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <array>
#include <cstdio>

namespace ostrel {
namespace {

// A fixed time for the responses. The last response of Search comes one second later and so falls
// in another row of the CSV file.
constexpr std::time_t FIRST_SECOND = 1700000000;
// A PNG signature: the mail must label the image by its bytes, not by its ".gif" name.
const std::string PNG_BYTES = std::string("\x89PNG\r\n\x1a\n", 8) + "rest-of-image";

// What Python's csv module reads from the file.
nlohmann::json pythonCsvRows(const std::filesystem::path& file)
{
    // The path goes to Python as a single-quoted argument, so it may not contain a single quote.
    // The empty newline argument hands line ends to the csv module untouched.
    const std::string command = "/usr/bin/python3 -c 'import csv,json,sys; "
                                "print(json.dumps(list(csv.reader(open(sys.argv[1], newline=\"\")))))' '"
        + file.string() + "'";
    std::string output;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        return {};
    std::array<char, 4096> buffer {};
    // Reads until fread() returns 0. Just n bytes are appended, since the last block is usually
    // shorter than the buffer.
    while (const std::size_t n = std::fread(buffer.data(), 1, buffer.size(), pipe))
        output.append(buffer.data(), n);
    ::pclose(pipe);
    return nlohmann::json::parse(output);
}

// A step with two requests that recorded responses: the first request's label holds quotes.
class SaveItemTest : public test::ExportTestBase {
protected:
    void SetUp() override
    {
        ExportTestBase::SetUp();
        // Relative file names of save items are resolved against the folder of this path, so the
        // tests find their files in m_dir.
        doc.file().setPathName(path("script.ol"));
        auto& step = *doc.getRoot().addItem(std::make_unique<Step>(&doc, L"Checkout"));
        addResponses(step, L"Log \"in\"", { { FIRST_SECOND, 120 } });
        addResponses(step, L"Search", { { FIRST_SECOND, 80 }, { FIRST_SECOND + 1, 95 } });
        // Cleared after the tree is built, so that isModified() reports what happens in the test
        // itself.
        doc.setModifiedFlag(false);
    }

    // Builds a request holding a ResponsesItem with one Response per pair of time stamp and
    // milliseconds. The request joins the tree once it is complete; the reference to responses
    // stays good because moving the owning pointer does not move the object.
    void addResponses(ScriptItem& parent, const std::wstring& label, std::vector<std::pair<std::time_t, int>> times)
    {
        auto request = std::make_unique<Request>(&doc);
        request->setLabel(label);
        auto& responses = *request->addItem(std::make_unique<ResponsesItem>(&doc, 0));
        for (const auto& [stamp, ms] : times) {
            auto response = std::make_unique<Response>(&doc, std::string("<html></html>"), ms);
            response->setTimeStamp(stamp);
            responses.addItem(std::move(response));
        }
        parent.addItem(std::move(request));
    }

    // Appends the item to the root, which owns it from then on. The returned reference serves for
    // further settings before execute(). Items of earlier calls stay in the document.
    SaveItem& addSaveItem(const std::wstring& writerClass, const std::wstring& fileName)
    {
        auto item = std::make_unique<SaveItem>(&doc);
        item->setWriterClass(writerClass);
        item->setFileName(fileName);
        return static_cast<SaveItem&>(*doc.getRoot().addItem(std::move(item)));
    }

    // Points the preferences at the sink, so the sink must exist first to supply its port. The
    // display name and the recipient go through variables, one with a non-ASCII value, so that
    // tests see both expansion and header encoding.
    void configureMail(const test::SmtpSink& sink)
    {
        preferences.strings[L"SMTP Server"] = L"127.0.0.1";
        preferences.ints[L"SMTP Port"] = sink.port();
        preferences.strings[L"SMTP From Address"] = L"runner@example.test";
        preferences.strings[L"SMTP Display Name"] = L"Nightly ${runName}";
        doc.defineVariable(L"runName", L"Überprüfung");
        doc.defineVariable(L"team", L"qa@example.test");
    }
};

TEST_F(SaveItemTest, WritesEachWriterToAPathExpandedBesideTheScript)
{
    // The folder is made first: ${run} expands to results/run1, so ${run}.xml ends as
    // results/run1.xml below the script's folder.
    std::filesystem::create_directories(m_dir.path() / "results");
    doc.defineVariable(L"run", L"results/run1");
    doc.setModifiedFlag(false);
    struct Case {
        const wchar_t* writer;
        const wchar_t* fileName;
        const char* written;
    };
    // The order matters: the script writer is third, so the binary script loaded below holds three
    // save items, the last being the one that wrote it.
    const Case cases[] = {
        { L"ReportWriter", L"${run}-report.html", "results/run1-report.html" },
        { L"OstrelXmlWriter", L"${run}.xml", "results/run1.xml" },
        { L"OstrelScriptWriter", L"${run}.ol", "results/run1.ol" },
        { L"ResponseTimeWriter", L"${run}.csv", "results/run1.csv" },
        { L"TimingWriter", L"${run}-timing.html", "results/run1-timing.html" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(toUtf8(c.writer));
        SaveItem& item = addSaveItem(c.writer, c.fileName);
        EXPECT_TRUE(item.execute());
        const std::filesystem::path file = m_dir.path() / c.written;
        ASSERT_TRUE(std::filesystem::exists(file));
        EXPECT_GT(std::filesystem::file_size(file), 0u);
        // The variables of the write are gone again, and the document is not marked changed.
        EXPECT_EQ(doc.getVariable(L"ostrel.saveItemFileName"), nullptr);
        EXPECT_EQ(doc.getVariable(L"ostrel.saveDateTime"), nullptr);
        EXPECT_FALSE(doc.isModified());
    }

    EXPECT_NE(read("results/run1-report.html").find("Detail Report"), std::string::npos);
    EXPECT_NE(read("results/run1-timing.html").find("Timing Report"), std::string::npos);
    const std::string xml = read("results/run1.xml");
    EXPECT_EQ(xml.rfind("<?xml", 0), 0u);
    EXPECT_NE(xml.find("Checkout"), std::string::npos);

    // The binary script loads and holds the tree as it was when written: the step with its two
    // requests and the three save items played so far.
    COstrelDoc loaded(&preferences);
    ASSERT_TRUE(loaded.file().onOpenDocument(path("results/run1.ol")));
    ASSERT_EQ(loaded.getRoot().getChildCount(), 4u);
    const auto* step = dynamic_cast<Step*>(loaded.getRoot().getSubItems().front().get());
    ASSERT_NE(step, nullptr);
    EXPECT_EQ(step->getChildCount(), 2u);
    EXPECT_NE(dynamic_cast<SaveItem*>(loaded.getRoot().getSubItems().back().get()), nullptr);

    const std::wstring first = ResponseTimeWriter::formatTimeStamp(FIRST_SECOND);
    const std::wstring second = ResponseTimeWriter::formatTimeStamp(FIRST_SECOND + 1);
    // At the first second the requests took 120 and 80 ms and share a row; one second later just
    // Search has a value, 95, so its neighbour is empty. The data rows have one field more than
    // the header. Times are formatted by the writer's own function.
    const nlohmann::json expected = {
        { "Time", "Log \"in\"", "Search" },
        { toUtf8(first), "120", "80", "" }, // responses of neighbouring columns in order share a row
        { toUtf8(second), "", "95", "" },
    };
    EXPECT_EQ(pythonCsvRows(m_dir.path() / "results/run1.csv"), expected);
}

TEST_F(SaveItemTest, UnknownWriterClassWritesNothing)
{
    // Only registered writers are created, whatever else the class registry knows.
    for (const wchar_t* name : { L"Step", L"NoSuchWriter" }) {
        SCOPED_TRACE(toUtf8(name));
        // Step is a class but not a writer, and NoSuchWriter is neither; both must be turned away
        // before out.txt is created.
        SaveItem& item = addSaveItem(name, L"out.txt");
        EXPECT_TRUE(item.execute());
        EXPECT_FALSE(std::filesystem::exists(m_dir.path() / "out.txt"));
    }
}

// The variable writer writes the expression of the save item the engine is playing, and only then.
TEST_F(SaveItemTest, VariableWriterWritesTheExpandedExpressionOfThePlayingSaveItem)
{
    ASSERT_EQ(DocumentWriters::create("VariableWriter")->getExtension(), L"txt");
    doc.defineVariable(L"who", L"J\u00fcrgen \u2713");
    // n refers to count, so an inserted value has to be expanded in turn: ${n} becomes ${count}
    // and then 3.
    doc.defineVariable(L"n", L"${count}");
    doc.defineVariable(L"count", L"3");
    SaveItem& item = addSaveItem(L"VariableWriter", L"out.txt");
    item.setVariableExpression(L"name=${who} n=${n}\n");
    item.setAppendMode(true);

    // execute() is called directly, without the engine playing the script, so the play position is
    // set by hand.
    ASSERT_TRUE(doc.getEngine().getPlayPosition().seek(&item));
    ASSERT_EQ(doc.getEngine().getCurrentPlayingItem(), &item);
    EXPECT_TRUE(item.execute());
    EXPECT_EQ(read("out.txt"), "name=J\xc3\xbcrgen \xe2\x9c\x93 n=3\n");
    // In append mode a second run adds to the file, and the changed variable shows that the
    // expression is expanded anew each time.
    doc.defineVariable(L"who", L"Ann");
    EXPECT_TRUE(item.execute());
    EXPECT_EQ(read("out.txt"), "name=J\xc3\xbcrgen \xe2\x9c\x93 n=3\nname=Ann n=3\n");

    // Played from anywhere but the engine's current item (another item, or none), it adds nothing.
    for (const bool otherItem : { true, false }) {
        SCOPED_TRACE(otherItem);
        if (otherItem)
            ASSERT_TRUE(doc.getEngine().getPlayPosition().seek(doc.getRoot().getSubItems().front().get()));
        else
            doc.getEngine().getPlayPosition().reset();
        EXPECT_TRUE(item.execute());
        EXPECT_EQ(read("out.txt"), "name=J\xc3\xbcrgen \xe2\x9c\x93 n=3\nname=Ann n=3\n");
    }
}

TEST_F(SaveItemTest, MailsTheReportWithItsImagesEmbedded)
{
    const test::SmtpSink sink;
    configureMail(sink);
    // A report whose stylesheet names a local image twice, one outside the image folder, a remote
    // one and one that does not exist.
    const test::TempDir install;
    std::filesystem::create_directories(install.path() / "xsl");
    // ReportWriter takes its stylesheet from the install folder, so a test can put its own there
    // and decide which images the report names.
    test::writeFileBytes(install.path() / "xsl" / "detail-report.xsl",
        R"(<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
<xsl:output method="html" encoding="UTF-8"/>
<xsl:template match="/"><html><head><meta http-equiv="Content-Type" content="text/html; charset=UTF-8"/></head><body>
<p>Prüfung bestanden ✓</p>
<img src="images/logo.gif"/><img alt="again" src="images/logo.gif"/>
<img src="../../../../../../etc/hostname"/><img src="http://example.test/remote.png"/><img src="images/missing.png"/>
</body></html></xsl:template></xsl:stylesheet>)");
    // A static setting, made before the item runs because the stylesheet is looked up below it.
    MiscUtils::setInstallDirectory(fromUtf8(install.path().string()));
    std::filesystem::create_directories(m_tmp.path() / "images");
    // Relative image sources of the mail are looked up under m_tmp. The content is PNG although
    // the name ends in .gif.
    test::writeFileBytes(m_tmp.path() / "images" / "logo.gif", PNG_BYTES);

    SaveItem& item = addSaveItem(L"ReportWriter", L"");
    item.setSendType(SaveItem::SEND_EMAIL);
    // Two recipients separated by a semicolon, one from a variable and one with a display name;
    // both must reach the envelope as plain addresses. A CC made of blanks must give no header at
    // all.
    item.setEmailTo(L"${team}; Second <second@example.test>");
    item.setEmailCC(L"   ");
    item.setEmailSubject(L"Report of ${runName}");
    EXPECT_TRUE(item.execute());

    const nlohmann::json mail = sink.mail(1);
    EXPECT_EQ(mail["rcpt_tos"], (nlohmann::json { "qa@example.test", "second@example.test" }));
    EXPECT_EQ(mail["subject"], "Report of Überprüfung");
    EXPECT_EQ(mail["from"], "Nightly Überprüfung <runner@example.test>");
    EXPECT_TRUE(mail["cc"].is_null());
    const nlohmann::json& message = mail["message"];
    EXPECT_EQ(message["content_type"], "multipart/related");
    EXPECT_TRUE(message["defects"].empty());
    ASSERT_EQ(message["parts"].size(), 2u); // the HTML and the one image that could be read
    const nlohmann::json& html = message["parts"][0];
    EXPECT_EQ(html["content_type"], "text/html");
    EXPECT_EQ(html["charset"], "utf-8");
    const std::string text = html["text"];
    EXPECT_NE(text.find("Prüfung bestanden ✓"), std::string::npos);
    // The text after cid: must equal the image part's content id without its angle brackets,
    // images/logo.gif, or a mail reader finds no image. Both uses share the one part.
    EXPECT_NE(text.find(R"(<img src="cid:images/logo.gif")"), std::string::npos) << text;
    EXPECT_NE(text.find(R"(<img alt="again" src="cid:images/logo.gif")"), std::string::npos);
    EXPECT_NE(text.find(R"(src="../../../../../../etc/hostname")"), std::string::npos);
    EXPECT_NE(text.find(R"(src="http://example.test/remote.png")"), std::string::npos);
    EXPECT_NE(text.find(R"(src="images/missing.png")"), std::string::npos);
    const nlohmann::json& image = message["parts"][1];
    EXPECT_EQ(image["content_type"], "image/png");
    EXPECT_EQ(image["content_id"], "<images/logo.gif>");
    // PNG_BYTES in base64: 8 signature bytes and 13 of text make 21 bytes, which give 28
    // characters without padding.
    EXPECT_EQ(image["base64"], "iVBORw0KGgpyZXN0LW9mLWltYWdl");

    // The one temporary file of the mail is gone; only folders (the test's own) are left.
    for (const auto& entry : std::filesystem::directory_iterator(m_tmp.path()))
        EXPECT_TRUE(entry.is_directory()) << entry.path();
}

// Captured images of the script travel with a mailed report when the item exports images, as
// PNG attachments named as in the image folder; without the option the mail carries none.
TEST_F(SaveItemTest, MailsTheScriptsCapturedImagesWithTheReportWhenImagesAreExported)
{
    const test::SmtpSink sink;
    configureMail(sink);
    auto& step = *doc.getRoot().getSubItems().front();
    std::vector<std::uint32_t> pixels(8 * 6, 0xff00ff00U);
    auto& capture
        = static_cast<CaptureItem&>(*step.addItem(std::make_unique<CaptureItem>(&doc, screen::Picture(8, 6, pixels))));
    for (const bool exportImages : { true, false }) {
        SCOPED_TRACE(exportImages);
        SaveItem& item = addSaveItem(L"OstrelXmlWriter", L"");
        item.setSendType(SaveItem::SEND_EMAIL);
        item.setEmailTo(L"${team}");
        item.setEmailSubject(L"Run");
        item.setExportImages(exportImages);
        EXPECT_TRUE(item.execute());
        // The sink numbers its mails from 1 over the whole test, so the second pass reads mail 2.
        const nlohmann::json mail = sink.mail(exportImages ? 1 : 2);
        const nlohmann::json& message = mail["message"];
        if (!exportImages) {
            EXPECT_NE(message["content_type"], "multipart/mixed");
            continue;
        }
        EXPECT_EQ(message["content_type"], "multipart/mixed");
        ASSERT_EQ(message["parts"].size(), 2u);
        const nlohmann::json& image = message["parts"][1];
        EXPECT_EQ(image["content_type"], "image/png");
        EXPECT_EQ(image["filename"], "ostrel-" + std::to_string(capture.getId()) + ".png");
        // The PNG signature, base64-encoded.
        EXPECT_EQ(image["base64"].get<std::string>().substr(0, 11), "iVBORw0KGgo");
        EXPECT_GT(image["base64"].get<std::string>().size(), 60u);
    }
}

TEST_F(SaveItemTest, MailsTheResponseTimesAsAnAttachment)
{
    const test::SmtpSink sink;
    configureMail(sink);
    SaveItem& item = addSaveItem(L"ResponseTimeWriter", L"");
    item.setSendType(SaveItem::SEND_EMAIL);
    // With this option the mail has a fixed text as its first part and the file as its second.
    item.setSendAsAttachment(true);
    item.setEmailTo(L"${team}");
    item.setEmailCC(L"copy@example.test");
    item.setEmailSubject(L"Times");
    EXPECT_TRUE(item.execute());

    const nlohmann::json mail = sink.mail(1);
    // Copies are recipients too: the envelope lists the To address and then the CC address.
    EXPECT_EQ(mail["rcpt_tos"], (nlohmann::json { "qa@example.test", "copy@example.test" }));
    const nlohmann::json& message = mail["message"];
    EXPECT_EQ(message["content_type"], "multipart/mixed");
    ASSERT_EQ(message["parts"].size(), 2u);
    EXPECT_EQ(message["parts"][0]["text"], "This message contains an attachment sent by Ostrel.");
    EXPECT_NE(message["parts"][0]["transfer_encoding"], "quoted-printable");
    // The item has no file name, so the attachment takes the script's name, script.ol, with the
    // writer's extension.
    EXPECT_EQ(message["parts"][1]["filename"], "script.csv");
    EXPECT_EQ(message["parts"][1]["base64"].get<std::string>().empty(), false);
}

TEST_F(SaveItemTest, RefusesLineBreaksInExpandedHeaders)
{
    const test::SmtpSink sink;
    configureMail(sink);
    struct Case {
        const wchar_t* to;
        const wchar_t* subject;
    };
    // The line break sits in the variable, not in the item's settings, so it shows up only after
    // expansion. Put into a header as it is, it would end the subject and start a Bcc line.
    doc.defineVariable(L"pageText", L"Report\r\nBcc: victim@example.test");
    // One case carries the break in the subject, the other in the recipient.
    const Case cases[] = { { L"${team}", L"${pageText}" }, { L"${pageText}", L"Report" } };
    for (const Case& c : cases) {
        SCOPED_TRACE(toUtf8(c.subject));
        SaveItem& item = addSaveItem(L"OstrelXmlWriter", L"");
        item.setSendType(SaveItem::SEND_EMAIL);
        item.setEmailTo(c.to);
        item.setEmailSubject(c.subject);
        EXPECT_TRUE(item.execute());
    }
    // Counted after both runs: neither may send a mail, not even a shortened one.
    EXPECT_EQ(sink.count(), 0);
}

// A browser whose page cannot be read, as when the engine lost it: the writer downloads instead.
class UnreadableBrowser : public test::FakeBrowser {
public:
    std::shared_ptr<BrowserElements> getBrowserElements() override
    {
        throw GenericException(std::wstring(L"page is gone"));
    }
};

TEST_F(SaveItemTest, SavesThePageOrFrameTheBrowserShows)
{
    test::FakeBrowser browser;
    browser.elements = std::make_shared<BrowserElements>(L"http://127.0.0.1/top");
    browser.elements->setContent("<html>top \xc3\xa9</html>");
    auto menu = std::make_unique<BrowserElements>(L"http://127.0.0.1/menu");
    menu->setFrameName(L"menu");
    menu->setContent("<html>menu</html>");
    auto inner = std::make_unique<BrowserElements>(L"http://127.0.0.1/inner");
    inner->setFrameName(L"inner");
    inner->setContent("<html>inner</html>");
    // inner hangs below menu, not below the top page, so finding it takes a search through more
    // than one level. Each frame is handed over by move once its content is set.
    menu->addChildFrame(std::move(inner));
    browser.elements->addChildFrame(std::move(menu));
    // The browser lives on this test's stack while the document belongs to the fixture, so the
    // pointer is taken back at the end of the test.
    doc.setPrimaryBrowser(&browser);
    struct Case {
        const wchar_t* frame;
        const char* written; // null: no file content
    };
    // The cases share one file and run in order. After inner the file has content, so the empty
    // result for missing shows that the old page is not left standing.
    const Case cases[] = {
        { L"", "<html>top \xc3\xa9</html>" }, { L"menu", "<html>menu</html>" },
        { L"inner", "<html>inner</html>" }, // frames of frames are found too
        { L"missing", "" }, // only a warning in the log
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(toUtf8(c.frame));
        SaveItem& item = addSaveItem(L"BrowserContentWriter", L"page.html");
        item.setFrameName(c.frame);
        EXPECT_TRUE(item.execute());
        EXPECT_EQ(read("page.html"), c.written);
        EXPECT_EQ(item.getChildCount(), 0U); // no warnings
    }
    const auto writer = DocumentWriters::create("BrowserContentWriter");
    ASSERT_TRUE(writer);
    EXPECT_EQ(writer->getExtension(), L"html");
    doc.setPrimaryBrowser(nullptr);
}

TEST_F(SaveItemTest, DownloadsThePageWhenTheBrowserCannotGiveIt)
{
    test::HttpFixtureServer& server = test::HttpFixtureServer::staticFiles();
    UnreadableBrowser browser;
    doc.setPrimaryBrowser(&browser);
    struct Case {
        const char* name;
        std::string location;
        bool saved;
        const wchar_t* warning;
    };
    const Case cases[] = {
        { "location served", server.url("/index.html"), true, nullptr },
        { "no location", "", false, L"Can't save browser contents:  no current browser location." },
        { "error page", server.url("/no-such-page.html"), false, L"received error code 404" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removed before each case, so a page saved by an earlier one cannot satisfy a later
        // check. remove() accepts a file that is not there.
        std::filesystem::remove(m_dir.file("page.html"));
        browser.location = fromUtf8(c.location);
        SaveItem& item = addSaveItem(L"BrowserContentWriter", L"page.html");
        EXPECT_TRUE(item.execute());
        if (c.saved) {
            EXPECT_EQ(read("page.html"), test::readFileBytes(test::fixturesDir() / "www" / "index.html"));
            EXPECT_EQ(item.getChildCount(), 0U);
        } else {
            // A failed download may leave no file or an empty one, but the text of an error page
            // must not be stored as the page.
            EXPECT_TRUE(!std::filesystem::exists(m_dir.file("page.html")) || read("page.html").empty());
        }
    }
    doc.setPrimaryBrowser(nullptr);
}

TEST_F(SaveItemTest, DownloadsThePageWithTheBrowsersCookies)
{
    // Reading the page from this browser throws, which forces the download whose request cookies
    // are checked here.
    UnreadableBrowser browser;
    browser.location = fromUtf8(test::HttpFixtureServer::httpbin().url("/cookies"));
    // Both cookies match the host and path of the location, so both have to be sent, although they
    // differ in the last field.
    browser.cookies
        = { { L"session", L"s3cret", L"127.0.0.1", L"/", true }, { L"theme", L"dark", L"127.0.0.1", L"/", false } };
    doc.setPrimaryBrowser(&browser);
    SaveItem& item = addSaveItem(L"BrowserContentWriter", L"page.html");
    EXPECT_TRUE(item.execute());
    // httpbin answers with the cookies the request carried.
    const std::string saved = read("page.html");
    EXPECT_EQ(nlohmann::json::parse(saved, nullptr, false)["cookies"],
        (nlohmann::json { { "session", "s3cret" }, { "theme", "dark" } }))
        << saved;
    doc.setPrimaryBrowser(nullptr);
}

// An item holding a captured image, as captures do.
class TestCapture : public test::TestPlayable, public FolderImage {
public:
    using TestPlayable::TestPlayable;
    // Set by the test. saveToFolder() and namedImage() give out these bytes under the same name,
    // so folder and mail would agree; the id in the name keeps captures apart.
    std::string bytes;
    void saveToFolder(const std::filesystem::path& folder) override
    {
        test::writeFileBytes(folder / ("ostrel-" + std::to_string(getId()) + ".png"), bytes);
    }
    std::optional<NamedImage> namedImage() override
    {
        return NamedImage { "ostrel-" + std::to_string(getId()) + ".png", bytes };
    }
};

TEST_F(SaveItemTest, ExportsCapturedImagesAndTheStylesheetImagesBesideTheFile)
{
    test::TempDir install;
    std::filesystem::create_directories(install.path() / "xsl" / "images");
    // Images beside the stylesheet are exported as well. They end in the same folder as the
    // captures, without a subfolder of their own.
    test::writeFileBytes(install.path() / "xsl" / "images" / "logo.gif", "GIF89a-logo");
    MiscUtils::setInstallDirectory(fromUtf8(install.path().string()));
    auto& step = *doc.getRoot().getSubItems().front();
    // One capture lies under the step and one inside that capture, so the export has to go deeper
    // than one level. The differing bytes show which image landed in which file.
    auto& first = static_cast<TestCapture&>(*step.addItem(std::make_unique<TestCapture>(&doc)));
    first.bytes = PNG_BYTES + "-first";
    auto& nested = static_cast<TestCapture&>(*first.addItem(std::make_unique<TestCapture>(&doc)));
    nested.bytes = PNG_BYTES + "-nested";
    // File names are made from ids; equal ids would let the second image overwrite the first.
    ASSERT_NE(first.getId(), nested.getId());

    SaveItem& item = addSaveItem(L"OstrelXmlWriter", L"run.xml");
    item.setExportImages(true);
    EXPECT_TRUE(item.execute());
    // The folder is the saved file's full name, extension included, with -images added.
    const std::filesystem::path images = m_dir.path() / "run.xml-images";
    EXPECT_EQ(test::readFileBytes(images / ("ostrel-" + std::to_string(first.getId()) + ".png")), first.bytes);
    EXPECT_EQ(test::readFileBytes(images / ("ostrel-" + std::to_string(nested.getId()) + ".png")), nested.bytes);
    EXPECT_EQ(test::readFileBytes(images / "logo.gif"), "GIF89a-logo");
    EXPECT_FALSE(read("run.xml").empty());

    // Without the option no folder appears.
    SaveItem& plain = addSaveItem(L"OstrelXmlWriter", L"plain.xml");
    EXPECT_TRUE(plain.execute());
    EXPECT_FALSE(std::filesystem::exists(m_dir.path() / "plain.xml-images"));

    // A file where the folder should be: logged, and the save itself still stands.
    test::writeFileBytes(m_dir.path() / "blocked.xml-images", "a file");
    SaveItem& blocked = addSaveItem(L"OstrelXmlWriter", L"blocked.xml");
    blocked.setExportImages(true);
    EXPECT_TRUE(blocked.execute());
    EXPECT_FALSE(read("blocked.xml").empty());
    EXPECT_EQ(test::readFileBytes(m_dir.path() / "blocked.xml-images"), "a file");
}

// An e-mail item whose every stored setting differs from its default.
std::unique_ptr<EmailItem> filledEmailItem(ScriptDocument& document)
{
    // The send type is not set here: an EmailItem is SEND_EMAIL from the start, which the test of
    // the gates relies on. The variable references are stored as typed and must come back
    // unexpanded.
    auto item = std::make_unique<EmailItem>();
    item->setDocument(&document);
    item->setWriterClass(L"ReportWriter");
    item->setFileName(L"${dir}/report.html");
    item->setVariableExpression(L"user.*");
    item->setStyleSheet(L"xsl/mine.xsl");
    item->setExportImages(true);
    item->setShowSavedFile(true);
    item->setIncludeResponseContent(true);
    item->setEmailTo(L"qa@example.test");
    item->setEmailCC(L"lead@example.test");
    item->setEmailSubject(L"Nightly ${run}");
    item->setAppendMode(true);
    item->setSendAsAttachment(true);
    item->setFrameName(L"main");
    return item;
}

// Every stored setting, set away from its default, through the gates of older files: a file keeps
// what its schema (and, for the stylesheet, its program version) held, and older files load the
// values those files meant.
TEST(SaveItemArchive, FormsWithSchemaAndVersionGates)
{
    test::TestDocument document;
    const std::unique_ptr<EmailItem> filled = filledEmailItem(document);
    EmailItem& item = *filled;
    struct Case {
        std::uint32_t schema;
        int version;
    };
    // At schema 8 the program version goes from the current one to 20406, which still has the
    // stylesheet, and to 20405, just below that gate. At version 20406 the schema then goes down
    // from 7 to 1, crossing one gate at a time.
    const Case cases[] = { { 8, WrittenFormat::CURRENT_DOCUMENT_VERSION }, { 8, 20406 }, { 8, 20405 }, { 7, 20406 },
        { 6, 20406 }, { 5, 20406 }, { 4, 20406 }, { 3, 20406 }, { 2, 20406 }, { 1, 20406 } };
    for (const test::ArchiveForm form : test::BOTH_FORMS) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(test::formName(form)) + " schema " + std::to_string(c.schema) + " version "
                + std::to_string(c.version));
            test::StoredForm stored;
            stored.loadVersion = c.version;
            stored.written.documentVersion = c.version;
            // The schema is given under two names: SaveItem, whose settings are gated, and
            // EmailItem, the class of the stored object.
            stored.written.schemas = { { "SaveItem", c.schema } };
            stored.storedSchemas = { { "EmailItem", c.schema } };
            test::TestDocument into;
            const auto read = test::storeAndLoad<SaveItem>(form, item, into, stored);
            // The load asks for a SaveItem, but the object made must still be of the class that
            // was stored.
            ASSERT_TRUE(dynamic_cast<EmailItem*>(read.get()));
            EXPECT_EQ(read->getWriterClass(), L"ReportWriter");
            EXPECT_EQ(read->getFileName(), L"${dir}/report.html");
            EXPECT_EQ(read->getVariableExpression(), L"user.*");
            EXPECT_EQ(read->getStyleSheet(), c.version >= 20406 ? L"xsl/mine.xsl" : L"");
            // For schema 4, for example, the export and show options load as true, the mail texts
            // and the frame name are empty, and append and attachment are false.
            EXPECT_EQ(read->getExportImages(), c.schema >= 2);
            EXPECT_EQ(read->getShowSavedFile(), c.schema >= 3);
            EXPECT_TRUE(read->getIncludeResponseContent()); // stored, or what older files meant
            // A file before schema 5 could not mail: the item is the e-mail item's preset.
            EXPECT_EQ(read->getSendType(), SaveItem::SEND_EMAIL);
            EXPECT_EQ(read->getEmailTo(), c.schema >= 5 ? L"qa@example.test" : L"");
            EXPECT_EQ(read->getEmailCC(), c.schema >= 5 ? L"lead@example.test" : L"");
            EXPECT_EQ(read->getEmailSubject(), c.schema >= 5 ? L"Nightly ${run}" : L"");
            EXPECT_EQ(read->getAppendMode(), c.schema >= 6);
            EXPECT_EQ(read->getSendAsAttachment(), c.schema >= 7);
            EXPECT_EQ(read->getFrameName(), c.schema >= 8 ? L"main" : L"");
        }
    }
}

// Files before schema 4 kept the responses' content whatever the item says today.
TEST(SaveItemArchive, OlderFilesIncludeResponseContent)
{
    test::TestDocument document;
    SaveItem item(&document);
    // The filled item stores true, which looks the same as what older files meant, so this item
    // stores false. Schema 3 must still load true, while 4 and 8 load the stored false.
    item.setIncludeResponseContent(false);
    for (const test::ArchiveForm form : test::BOTH_FORMS) {
        for (const std::uint32_t schema : { 3U, 4U, 8U }) {
            SCOPED_TRACE(std::string(test::formName(form)) + " schema " + std::to_string(schema));
            test::StoredForm stored;
            stored.written.schemas = { { "SaveItem", schema } };
            stored.storedSchemas = { { "SaveItem", schema } };
            test::TestDocument into;
            const auto read = test::storeAndLoad<SaveItem>(form, item, into, stored);
            ASSERT_TRUE(read);
            EXPECT_EQ(read->getIncludeResponseContent(), schema < 4);
        }
    }
}

// The XML form names the settings in the order the binary form holds them.
TEST(SaveItemArchive, StoredOrderOfTheSettings)
{
    test::TestDocument document;
    const std::unique_ptr<EmailItem> item = filledEmailItem(document);
    const std::vector<std::uint8_t> bytes
        = test::storeArchive(test::ArchiveForm::Xml, &document, [&](CXArchive& ar) { ar.out(item.get()); });
    const std::string xml(bytes.begin(), bytes.end());
    // Each search starts where the previous name was found, so a setting stored too early is not
    // found again and the test stops, naming it.
    std::size_t at = 0;
    for (const char* name : { "writerClass", "fileName", "variableExpression", "styleSheet", "exportImages",
             "showSavedFile", "includeResponseContent", "sendType", "emailTo", "emailCC", "emailSubject", "appendMode",
             "sendAsAttachment", "frameName" }) {
        const std::size_t found = xml.find(std::string("<") + name + ">", at);
        ASSERT_NE(found, std::string::npos) << name << " after position " << at << "\n" << xml;
        at = found;
    }
}

TEST(MailComposer, ReadsImagesOnlyFromInsideTheImageFolder)
{
    const test::TempDir dir;
    std::filesystem::create_directories(dir.path() / "report" / "images");
    test::writeFileBytes(dir.path() / "report" / "images" / "a.png", PNG_BYTES);
    // This file exists, so an empty result for it comes from its place outside the folder, not
    // from its absence.
    test::writeFileBytes(dir.path() / "secret.txt", "secret");
    const std::filesystem::path folder = dir.path() / "report";
    struct Case {
        const char* source;
        bool inside;
    };
    // A path is judged by where its steps lead: images/../images stays inside, images/../../
    // climbs out. Backslashes work as separators. Sources with a scheme, absolute paths and the
    // empty source give an empty result.
    const Case cases[] = {
        { "images/a.png", true },
        { "images\\a.png", true },
        { "./images/../images/a.png", true },
        { "../secret.txt", false },
        { "images/../../secret.txt", false },
        { "/etc/hostname", false },
        { "file:///etc/hostname", false },
        { "http://example.test/a.png", false },
        { "data:image/png;base64,AAAA", false },
        { "", false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        EXPECT_EQ(!MailComposer::localImage(folder, c.source).empty(), c.inside);
    }
    // The type comes from the leading bytes; each name here carries a misleading extension that
    // must lose.
    EXPECT_EQ(MailComposer::imageContentType(PNG_BYTES, "x.gif"), "image/png");
    EXPECT_EQ(MailComposer::imageContentType("\xff\xd8\xff\xe0", "x.png"), "image/jpeg");
    EXPECT_EQ(MailComposer::imageContentType("GIF89a", "x.PNG"), "image/gif");
}

} // namespace
} // namespace ostrel
