// Form search and the rebuilt multipart body of an upload, held against what headless Chromium
// itself submits for the same form.
#include "core/browser/BrowseContext.h"
#include "core/browser/FormSearch.h"
#include "core/browser/MultipartRebuild.h"
#include "core/browser/RequestUtils.h"
#include "base/GenericException.h"
#include "tests/support/ChromiumTestSupport.h"
#include "tests/support/HttpFixtureServer.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

using namespace ostrel;
using namespace ostrel::test;

namespace {

std::string fromHex(const std::string& hex)
{
    std::string bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return bytes;
}

std::string replaceAll(std::string text, const std::string& from, const std::string& to)
{
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

HttpFixtureServer& echoServer()
{
    static HttpFixtureServer server(fixturesDir() / "servers" / "raw_post.py", {});
    return server;
}

// The multipart form fixture in an engine, its file input holding a file the user chose.
class MultipartRebuildPage : public ::testing::Test {
protected:
    void SetUp() override
    {
        writeFileBytes(dir.file("notes.txt"), std::string("file\r\nbody \x01\xff", 13));
        ASSERT_TRUE(page.load(fixturePage("multipart-form.html?target=" + echoServer().url("/submit"))));
        const auto input = page.engine.evaluateElement({}, L"document.forms.top.elements.attachment");
        ASSERT_TRUE(input);
        page.engine.setInputFiles(*input, { dir.file("notes.txt").wstring() });
        page.engine.executeScript(L"document.forms.top.elements.notes.value = 'line one\\nline two\\rthree \\u00e9';");
        form = FormSearch::byName(L"top", false).find(page.engine);
        ASSERT_TRUE(form);
    }

    TempDir dir;
    BoundEngine page;
    std::optional<FormLocation> form;
};

} // namespace

TEST(MultipartRebuild, UploadFieldNameIsReadFromTheCutBodyOrRefused)
{
    const struct {
        std::string body;
        std::wstring name;
        std::wstring error;
    } cases[] = {
        { "--B\r\nContent-Disposition: form-data; name=\"q\"\r\n\r\nabc\r\n--B\r\nContent-Disposition: form-data; "
          "name=\"f\"; filename=\"a.txt\"\r\nContent-Type: text/plain\r\n\r\nxy",
            L"f", L"" },
        { "--B\r\nContent-Disposition: form-data; name=\"a%22b\"; filename=\"x\"\r\n", L"a\"b", L"" },
        { "Content-Disposition: form-data; name=\"f\"; filename=\"a.txt\"", L"",
            L"Error parsing headers:  file upload header has no new line preceding it." },
        { "--B\r\nContent-Disposition: form-data; name=\"q\"\r\n\r\nabc\r\n", L"",
            L"Error parsing headers:  file upload header has no new line preceding it." },
        { "--B\r\nContent-Disposition: form-data; name=\"\"; filename=\"x\"\r\n", L"",
            L"Error parsing headers:  file upload header does not have a valid name attribute" },
        { "\nname=\"unclosed", L"", L"Error parsing headers:  file upload header has no new line preceding it." },
        { "", L"", L"Error parsing headers:  file upload header has no new line preceding it." },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        try {
            EXPECT_EQ(parseUploadFieldName(c.body), c.name);
            EXPECT_TRUE(c.error.empty());
        } catch (const GenericException& error) {
            EXPECT_EQ(error.getMessage(), c.error);
        }
    }
}

TEST(FormSearchPage, FindsFormsByNameRegexPositionAndControlThroughFrames)
{
    BoundEngine page;
    ASSERT_TRUE(page.load(fixturePage("multipart-form.html?target=/")));
    const auto frames = page.engine.getFrames();
    ASSERT_EQ(frames.size(), 2U);
    const struct {
        const char* label;
        FormSearch search;
        std::optional<std::pair<std::size_t, std::int32_t>> expected; // frame, position
        std::wstring name;
    } cases[] = {
        { "index 0", FormSearch::byIndex(0), { { 0, 0 } }, L"top" },
        { "index 2 runs into the frame", FormSearch::byIndex(2), { { 1, 0 } }, L"innerFirst" },
        { "index 3", FormSearch::byIndex(3), { { 1, 1 } }, L"innerSecond" },
        { "index 4 is past the last", FormSearch::byIndex(4), std::nullopt, L"" },
        { "name", FormSearch::byName(L"second", false), { { 0, 1 } }, L"second" },
        { "name in frame", FormSearch::byName(L"innerSecond", false), { { 1, 1 } }, L"innerSecond" },
        { "name is case-sensitive", FormSearch::byName(L"Second", false), std::nullopt, L"" },
        { "regex found anywhere", FormSearch::byName(L"ner", true), { { 1, 0 } }, L"innerFirst" },
        { "regex in frame", FormSearch::byName(L"Sec", true), { { 1, 1 } }, L"innerSecond" },
        { "control", FormSearch::byElement(L"attachment"), { { 0, 0 } }, L"top" },
        { "control in frame", FormSearch::byElement(L"deeper"), { { 1, 1 } }, L"innerSecond" },
        { "control nowhere", FormSearch::byElement(L"absent"), std::nullopt, L"" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const auto found = c.search.find(page.engine);
        ASSERT_EQ(found.has_value(), c.expected.has_value());
        if (!found)
            continue;
        EXPECT_EQ(found->frame, frames[c.expected->first].id);
        EXPECT_EQ(found->position, c.expected->second);
        EXPECT_EQ(found->name, c.name);
    }
    EXPECT_THROW(static_cast<void>(FormSearch::byName(L"(", true)), GenericException);
}

TEST_F(MultipartRebuildPage, RebuiltBodyIsWhatChromiumSubmitsForTheForm)
{
    const std::string boundary = "OstrelBoundary";
    const std::string rebuilt
        = buildMultipartBody(page.engine, *form, boundary, { { L"attachment", { dir.file("notes.txt").wstring() } } });

    const int before = page.completions;
    page.engine.executeScript(L"document.forms.top.submit()");
    ASSERT_TRUE(pumpUntil(page.engine, page.document, [&] { return page.completions > before; }));
    const auto echoed = nlohmann::json::parse(
        nlohmann::json::parse(page.engine.evaluate({}, L"document.body.innerText")).get<std::string>());
    const std::string chromium = RequestUtils::parseBoundary(echoed["contentType"].get<std::string>());
    ASSERT_FALSE(chromium.empty());
    EXPECT_EQ(rebuilt, replaceAll(fromHex(echoed["body"].get<std::string>()), chromium, boundary));
    // Not two empty bodies agreeing: the chosen file's bytes and the selected entries are there.
    EXPECT_NE(rebuilt.find(std::string("file\r\nbody \x01\xff", 13)), std::string::npos);
    EXPECT_NE(rebuilt.find("name=\"pick\"\r\n\r\ntwo\r\n"), std::string::npos);
    EXPECT_NE(rebuilt.find("line one\r\nline two\r\nthree \xc3\xa9\r\n"), std::string::npos);
    EXPECT_EQ(rebuilt.find("nameless"), std::string::npos);
}

TEST_F(MultipartRebuildPage, AFileNotChosenByTheUserIsSentEmpty)
{
    writeFileBytes(dir.file("other.txt"), "other");
    const struct {
        const char* label;
        ChosenFiles chosen;
    } cases[] = {
        { "nothing chosen", {} },
        { "another file chosen", { { L"attachment", { dir.file("other.txt").wstring() } } } },
        { "chosen for another input", { { L"empty", { dir.file("notes.txt").wstring() } } } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string body = buildMultipartBody(page.engine, *form, "B", c.chosen);
        EXPECT_NE(body.find("name=\"attachment\"; filename=\"notes.txt\"\r\nContent-Type: text/plain\r\n\r\n\r\n--B"),
            std::string::npos)
            << body;
        EXPECT_EQ(body.find("file\r\nbody"), std::string::npos);
        EXPECT_EQ(body.find("other"), std::string::npos);
    }
}

TEST_F(MultipartRebuildPage, RecordedUploadIsRebuiltFromTheFormHoldingItsField)
{
    const std::string headers = "Referer: http://x/\r\nContent-Type: multipart/form-data; boundary=Recorded\r\n";
    const std::string reported = "--Recorded\r\nContent-Disposition: form-data; name=\"title\"\r\n\r\nreport\r\n"
                                 "--Recorded\r\nContent-Disposition: form-data; name=\"attachment\"; "
                                 "filename=\"notes.txt\"\r\nContent-Type: text/plain\r\n\r\nfi";
    const ChosenFiles chosen { { L"attachment", { dir.file("notes.txt").wstring() } } };
    const std::string body = generateMultipartPostData(headers, reported, page.engine.getBrowseContext(), chosen);
    EXPECT_EQ(body, buildMultipartBody(page.engine, *form, "Recorded", chosen));
    EXPECT_TRUE(body.ends_with("\r\n--Recorded--\r\n"));

    const std::string elsewhere = replaceAll(reported, "\"attachment\"", "\"absent\"");
    try {
        static_cast<void>(generateMultipartPostData(headers, elsewhere, page.engine.getBrowseContext(), chosen));
        ADD_FAILURE() << "no error";
    } catch (const GenericException& error) {
        EXPECT_EQ(
            error.getMessage(), L"Cannot find form submitted for file upload (no form with element name absent found)");
    }
}

TEST_F(MultipartRebuildPage, AnUploadFromAPopupFindsItsFormInTheOpenersPage)
{
    BoundEngine popup;
    ASSERT_TRUE(popup.load(fixturePage("multipart-frame.html")));
    auto context = std::make_shared<BrowseContext>(&popup.engine, nullptr);
    context->initialize(page.engine.getBrowseContext());
    ASSERT_EQ(context->getOpenerContext(), page.engine.getBrowseContext());
    const std::string headers = "Content-Type: multipart/form-data; boundary=P\r\n";
    const std::string reported
        = "--P\r\nContent-Disposition: form-data; name=\"attachment\"; filename=\"notes.txt\"\r\n\r\n";
    const ChosenFiles chosen { { L"attachment", { dir.file("notes.txt").wstring() } } };
    EXPECT_EQ(generateMultipartPostData(headers, reported, context, chosen),
        buildMultipartBody(page.engine, *form, "P", chosen));

    // The popup's own form wins over the opener's.
    const std::string own = "--P\r\nContent-Disposition: form-data; name=\"deep\"; filename=\"x\"\r\n\r\n";
    EXPECT_EQ(generateMultipartPostData(headers, own, context, chosen),
        "--P\r\nContent-Disposition: form-data; name=\"deep\"\r\n\r\n1\r\n--P--\r\n");
}

// The body Chromium reports holds every part but the files' bytes: those of the files the user
// chose go into their parts, and nothing else of the body changes.
TEST(MultipartFill, ChosenFilesFillTheirEmptyPartsAndNothingElse)
{
    TempDir dir;
    writeFileBytes(dir.file("a.txt"), "line one\r\nline two\r\n");
    writeFileBytes(dir.file("b.bin"), std::string("\x00\x01--X", 5));
    const std::string headers = "Content-Type: multipart/form-data; boundary=X\r\n";
    const auto part = [](const std::string& disposition, const std::string& content) {
        return "--X\r\nContent-Disposition: form-data; " + disposition + "\r\nContent-Type: text/plain\r\n\r\n"
            + content + "\r\n";
    };
    const std::string title = part("name=\"title\"", "notes");
    const std::string end = "--X--\r\n";
    const std::string a = dir.file("a.txt").string(), b = dir.file("b.bin").string();
    const struct {
        const char* label;
        std::string reported;
        ChosenFiles chosen;
        std::string expected;
    } cases[] = {
        { "the chosen file fills its part", title + part("name=\"file\"; filename=\"a.txt\"", "") + end,
            { { L"file", { fromUtf8(a) } } },
            title + part("name=\"file\"; filename=\"a.txt\"", "line one\r\nline two\r\n") + end },
        { "several files of one input, in the order chosen",
            part("name=\"file\"; filename=\"a.txt\"", "") + part("name=\"file\"; filename=\"b.bin\"", "") + end,
            { { L"file", { fromUtf8(a), fromUtf8(b) } } },
            part("name=\"file\"; filename=\"a.txt\"", "line one\r\nline two\r\n")
                + part("name=\"file\"; filename=\"b.bin\"", std::string("\x00\x01--X", 5)) + end },
        { "a part with bytes is kept and takes its slot",
            part("name=\"file\"; filename=\"a.txt\"", "sent") + part("name=\"file\"; filename=\"b.bin\"", "") + end,
            { { L"file", { fromUtf8(a), fromUtf8(b) } } },
            part("name=\"file\"; filename=\"a.txt\"", "sent")
                + part("name=\"file\"; filename=\"b.bin\"", std::string("\x00\x01--X", 5)) + end },
        { "not chosen: stays empty", title + part("name=\"file\"; filename=\"a.txt\"", "") + end, {},
            title + part("name=\"file\"; filename=\"a.txt\"", "") + end },
        { "the page's file name differs from the chosen file's", part("name=\"file\"; filename=\"passwd\"", "") + end,
            { { L"file", { fromUtf8(a) } } }, part("name=\"file\"; filename=\"passwd\"", "") + end },
        { "a text field named like a file input is no file part", part("name=\"file\"", "") + end,
            { { L"file", { fromUtf8(a) } } }, part("name=\"file\"", "") + end },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(fillChosenFileParts(headers, c.reported, c.chosen), c.expected);
    }
    EXPECT_THROW(static_cast<void>(fillChosenFileParts("Content-Type: multipart/form-data\r\n", title + end, {})),
        GenericException);
}
