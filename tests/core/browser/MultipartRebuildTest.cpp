// Form search and the rebuilt multipart body of an upload, held against what headless Chromium
// itself submits for the same form.
#include "core/browser/BrowseContext.h"
#include "core/browser/FormSearch.h"
#include "core/browser/MultipartRebuild.h"
#include "core/browser/RequestUtils.h"
#include "base/GenericException.h"
#include "base/Text.h"
#include "tests/support/EngineOnPage.h"
#include "tests/support/HttpFixtureServer.h"
#include "tests/support/TestLabels.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <functional>

using namespace ostrel;
using namespace ostrel::test;

namespace {

// Checks form lookup, upload field parsing and multipart bodies, partly against literal strings
// and partly against what Chromium sends. In the Chromium comparisons an engine loads a fixture
// page, the form is submitted to an echo server, and the answer carries the content type and the
// body in hex. That body is decoded, Chromium's boundary is swapped for a fixed one, and the
// result must equal the body built from the same live form. One echo server serves both page
// fixtures, and a form has to be read while its page is still loaded.
std::string fromHex(const std::string& hex)
{
    // Two digits make one byte, so "0d0a" becomes CR LF. The bound i + 1 < size leaves an empty
    // string empty and ignores an odd last digit; a pair such as "zz" makes std::stoi throw.
    std::string bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return bytes;
}

std::string replaceAll(std::string text, const std::string& from, const std::string& to)
{
    // The search resumes behind the inserted text, so a replacement that contains the searched
    // text is not replaced again. The searched text must not be empty: an empty one matches at
    // every position and the loop would not end, which is why callers check the boundary first.
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

HttpFixtureServer& echoServer()
{
    // Created on the first call and kept until the process exits, so tests that submit nothing to
    // it don't start it.
    static HttpFixtureServer server(fixturesDir() / "servers" / "raw_post.py", {});
    return server;
}

// The multipart form fixture in an engine, its file input holding a file the user chose.
class MultipartRebuildPage : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The length is given because the content is bytes rather than text: 4 for "file", 2 for
        // CR LF, 5 for "body " and 2 for \x01 and \xff make 13. The last two would expose a
        // conversion of the content on its way into the body.
        writeFileBytes(dir.file("notes.txt"), std::string("file\r\nbody \x01\xff", 13));
        ASSERT_TRUE(page.load(fixturePage("multipart-form.html?target=" + echoServer().url("/submit"))));
        const auto input = page.engine.evaluateElement({}, L"document.forms.top.elements.attachment");
        ASSERT_TRUE(input);
        // The input really holds the file from here on. What a rebuilt body may contain is decided
        // separately, by the ChosenFiles passed to the builder.
        page.engine.setInputFiles(*input, { dir.file("notes.txt").wstring() });
        // The doubled backslashes leave the escapes to JavaScript, as a raw line break inside its
        // quoted string would be a syntax error. The value mixes a lone LF, a lone CR and a
        // non-ASCII letter to exercise line end and charset handling.
        page.engine.executeScript(L"document.forms.top.elements.notes.value = 'line one\\nline two\\rthree \\u00e9';");
        form = FormSearch::byName(L"top", false).find(page.engine);
        // A fatal failure in SetUp keeps the test body from running, so the tests dereference form
        // without checking it.
        ASSERT_TRUE(form);
    }

    // Declared before the engine and therefore destroyed after it, so the directory object
    // outlives the page whose input refers to a file in it.
    TempDir dir;
    BoundEngine page;
    std::optional<FormLocation> form;
};

} // namespace

TEST(MultipartRebuild, UploadFieldNameIsReadFromTheCutBodyOrRefused)
{
    // An empty error marks a case that must succeed. The name is taken from the part with a
    // filename, not from the first part: the first case yields "f" although "q" comes earlier, and
    // "a%22b" is decoded to a"b. A body whose only part has no filename gets the same error as one
    // whose header has no line break before it.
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
        // Both outcomes are checked whichever way the call ends. A missing exception fails on the
        // non-empty error, and an unexpected one fails because its message is compared with an
        // empty string.
        try {
            EXPECT_EQ(parseUploadFieldName(c.body), c.name);
            EXPECT_TRUE(c.error.empty());
        } catch (const GenericException& error) {
            EXPECT_EQ(error.getMessage(), c.error);
        }
    }
}

OSTREL_TEST_LABEL(FormSearchPage, browser);

TEST(FormSearchPage, FindsFormsByNameRegexPositionAndControlThroughFrames)
{
    BoundEngine page;
    ASSERT_TRUE(page.load(fixturePage("multipart-form.html?target=/")));
    const auto frames = page.engine.getFrames();
    // The expected pairs index into this list, so its size has to be certain before the loop uses
    // them.
    ASSERT_EQ(frames.size(), 2U);
    // Positions count within a frame, while byIndex counts on across frames: the main page holds
    // two forms, so index 2 is position 0 of frame 1 and index 4 finds nothing. The regex "Sec"
    // passes over "second" in the main page, because case matters, and stops at "innerSecond".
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
        // The assertion above made both sides agree, so a missing result here was expected and
        // there is nothing more to compare.
        if (!found)
            continue;
        EXPECT_EQ(found->frame, frames[c.expected->first].id);
        EXPECT_EQ(found->position, c.expected->second);
        EXPECT_EQ(found->name, c.name);
    }
    // The broken pattern is refused when the search is created; no page is needed to find out.
    EXPECT_THROW(static_cast<void>(FormSearch::byName(L"(", true)), GenericException);
}

OSTREL_TEST_LABEL(MultipartRebuildPage, browser);

TEST_F(MultipartRebuildPage, RebuiltBodyIsWhatChromiumSubmitsForTheForm)
{
    const std::string boundary = "OstrelBoundary";
    // Built before the submission, because submitting navigates the page away and the form can't
    // be read afterwards.
    const std::string rebuilt
        = buildMultipartBody(page.engine, *form, boundary, { { L"attachment", { dir.file("notes.txt").wstring() } } });

    // Taken before the submission so that the wait below ends on a completion that follows it, not
    // on the one from the fixture's own load.
    const int before = page.completions;
    page.engine.executeScript(L"document.forms.top.submit()");
    ASSERT_TRUE(page.pumpUntil([&] { return page.completions > before; }));
    // Parsed twice: the engine returns the script's result as JSON, here a string, and that string
    // is itself the JSON object the server wrote.
    const auto echoed = nlohmann::json::parse(
        nlohmann::json::parse(page.engine.evaluate({}, L"document.body.innerText")).get<std::string>());
    const std::string chromium = RequestUtils::parseBoundary(echoed["contentType"].get<std::string>());
    // An empty boundary would send replaceAll into an endless loop, so the test stops here.
    ASSERT_FALSE(chromium.empty());
    EXPECT_EQ(rebuilt, replaceAll(fromHex(echoed["body"].get<std::string>()), chromium, boundary));
    // Not two empty bodies agreeing: the chosen file's bytes and the selected entries are there.
    EXPECT_NE(rebuilt.find(std::string("file\r\nbody \x01\xff", 13)), std::string::npos);
    EXPECT_NE(rebuilt.find("name=\"pick\"\r\n\r\ntwo\r\n"), std::string::npos);
    // The lone LF and the lone CR set in SetUp both arrive as CR LF, and U+00E9 as the two UTF-8
    // bytes c3 a9.
    EXPECT_NE(rebuilt.find("line one\r\nline two\r\nthree \xc3\xa9\r\n"), std::string::npos);
    EXPECT_EQ(rebuilt.find("nameless"), std::string::npos);
}

TEST_F(MultipartRebuildPage, AFileNotChosenByTheUserIsSentEmpty)
{
    // The word "other" is both in the file's name and its whole content, so one search of the body
    // rules out both.
    writeFileBytes(dir.file("other.txt"), "other");
    // In each case the page's input still holds notes.txt from SetUp; only the list of chosen
    // files changes. File bytes are sent only if the same file is listed under the same input's
    // name, so a wrong file or a wrong input counts as no choice at all.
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
        // The part itself stays, with its file name and type. After the blank line that ends the
        // headers comes the CR LF that closes the content, then the next delimiter, which means
        // zero bytes of content.
        EXPECT_NE(body.find("name=\"attachment\"; filename=\"notes.txt\"\r\nContent-Type: text/plain\r\n\r\n\r\n--B"),
            std::string::npos)
            << body;
        EXPECT_EQ(body.find("file\r\nbody"), std::string::npos);
        EXPECT_EQ(body.find("other"), std::string::npos);
    }
}

TEST_F(MultipartRebuildPage, RecordedUploadIsRebuiltFromTheFormHoldingItsField)
{
    // The boundary is not on the first header line, so it has to be looked up by header name. The
    // rebuilt body must use this one, or it would no longer match the recorded Content-Type.
    const std::string headers = "Referer: http://x/\r\nContent-Type: multipart/form-data; boundary=Recorded\r\n";
    // Ends two bytes into the file, without a closing delimiter, as a recorded body that was cut
    // short does. The name "attachment" in its last part is what leads to the form.
    const std::string reported = "--Recorded\r\nContent-Disposition: form-data; name=\"title\"\r\n\r\nreport\r\n"
                                 "--Recorded\r\nContent-Disposition: form-data; name=\"attachment\"; "
                                 "filename=\"notes.txt\"\r\nContent-Type: text/plain\r\n\r\nfi";
    const ChosenFiles chosen { { L"attachment", { dir.file("notes.txt").wstring() } } };
    const std::string body = generateMultipartPostData(headers, reported, page.engine.getBrowseContext(), chosen);
    // The expected body comes from the live form, so the cut content "fi" must have been replaced
    // by the complete file.
    EXPECT_EQ(body, buildMultipartBody(page.engine, *form, "Recorded", chosen));
    EXPECT_TRUE(body.ends_with("\r\n--Recorded--\r\n"));

    // The quotes belong to the search text, so only the field's name changes and the rest of the
    // body stays parseable.
    const std::string elsewhere = replaceAll(reported, "\"attachment\"", "\"absent\"");
    try {
        static_cast<void>(generateMultipartPostData(headers, elsewhere, page.engine.getBrowseContext(), chosen));
        // Reached only if no exception was thrown; without it a silent success would pass the
        // test.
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
    // Handing over the page's context makes it the popup's opener, which the next line confirms.
    // The fallback to the opener's page depends on this link.
    context->initialize(page.engine.getBrowseContext());
    ASSERT_EQ(context->getOpenerContext(), page.engine.getBrowseContext());
    const std::string headers = "Content-Type: multipart/form-data; boundary=P\r\n";
    const std::string reported
        = "--P\r\nContent-Disposition: form-data; name=\"attachment\"; filename=\"notes.txt\"\r\n\r\n";
    const ChosenFiles chosen { { L"attachment", { dir.file("notes.txt").wstring() } } };
    // The call gets only the popup's context, yet the expected body is built from the opener's
    // engine: the search has to go on from the popup to the page that opened it.
    EXPECT_EQ(generateMultipartPostData(headers, reported, context, chosen),
        buildMultipartBody(page.engine, *form, "P", chosen));

    // The popup's own form wins over the opener's.
    const std::string own = "--P\r\nContent-Disposition: form-data; name=\"deep\"; filename=\"x\"\r\n\r\n";
    // The recorded part names a file "x", but the popup's control of that name contributes the
    // plain value 1. The body therefore has neither a filename nor a part content type.
    EXPECT_EQ(generateMultipartPostData(headers, own, context, chosen),
        "--P\r\nContent-Disposition: form-data; name=\"deep\"\r\n\r\n1\r\n--P--\r\n");
}

namespace {

// A page whose forms post into its frame "result": the page stays after each submission, and
// the echo server's answer (what Chromium sent) is read from that frame.
class MultipartEchoPage : public ::testing::Test {
protected:
    void show(const std::string& page)
    {
        // Some callers pass a page that already has a query, such as
        // "charset-shift-jis.html?accept=UTF-8,windows-1252", and the target must then be added
        // with "&". A second "?" would become part of the accept value.
        const char* joint = page.find('?') == std::string::npos ? "?" : "&";
        ASSERT_TRUE(this->page.load(fixturePage(page + joint + "target=" + echoServer().url("/submit"))));
        // Run again after every load, since a script's state goes away with its document, and
        // before the test clicks or submits anything.
        this->page.engine.executeScript(submitterHookScript());
        // The new page's first answer has to count even if it equals the last one of the page
        // before.
        m_echoed.clear();
    }
    void chooseFile(const std::wstring& input, const std::wstring& file)
    {
        // The argument is a selector suffix: L"[name=upload]" gives input[type=file][name=upload],
        // and an empty one takes the first file input of the page.
        const auto element
            = page.engine.evaluateElement({}, L"document.querySelector('input[type=file]" + input + L"')");
        ASSERT_TRUE(element);
        page.engine.setInputFiles(*element, { file });
    }
    // Runs the action and waits for an answer in the frame other than the last one; the body
    // Chromium sent, its boundary replaced by `boundary`.
    std::string submitted(const std::function<void()>& action, const std::string& boundary)
    {
        action();
        std::string text;
        const bool answered = page.pumpUntil([&] {
            // The frames are listed anew on each poll, because the submission replaces the
            // document in the result frame while this waits.
            for (const FrameInfo& frame : page.engine.getFrames())
                if (frame.name == L"result") {
                    try {
                        // With exceptions turned off, unreadable JSON gives a discarded value,
                        // which is not a string, so the text becomes empty and the wait goes on.
                        const auto read = nlohmann::json::parse(
                            page.engine.evaluate(frame.id, L"document.body ? document.body.innerText : ''"), nullptr,
                            false);
                        text = read.is_string() ? read.get<std::string>() : "";
                    } catch (const std::exception&) {
                        text.clear(); // the frame is between two documents
                    }
                }
            // The brace tells a server answer from an empty frame, and the comparison tells it
            // from the previous answer still on display. Two identical answers in a row can't be
            // told apart: the second would run into the timeout.
            return text.starts_with("{") && text != m_echoed;
        });
        if (!answered) {
            // The fatal assertions need a function returning void, so this one records the failure
            // and returns an empty body.
            ADD_FAILURE() << "no answer in the frame";
            return {};
        }
        // Remembered before decoding, so that the next call waits for something newer than this
        // answer.
        m_echoed = text;
        const auto echoed = nlohmann::json::parse(text);
        const std::string contentType = echoed["contentType"].get<std::string>();
        const std::string body = fromHex(echoed["body"].get<std::string>());
        const std::string chromium = RequestUtils::parseBoundary(contentType);
        // A url-encoded body has no boundary and is returned as it came. The check also keeps an
        // empty search text away from replaceAll.
        return chromium.empty() ? body : replaceAll(body, chromium, boundary);
    }
    std::string rebuilt(const std::wstring& form, const std::string& boundary, const ChosenFiles& chosen)
    {
        // The form is searched for anew on each call, so the body reflects the page as it is now,
        // after a submission too. That works because the answers go to the frame and the form's
        // page stays.
        const auto found = FormSearch::byName(form, false).find(page.engine);
        if (!found) {
            ADD_FAILURE() << "no form " << toUtf8(form);
            return {};
        }
        return buildMultipartBody(page.engine, *found, boundary, chosen);
    }

    TempDir dir;
    BoundEngine page;

private:
    // The raw text of the last answer, before decoding. It is cleared on each page load.
    std::string m_echoed;
};

} // namespace

OSTREL_TEST_LABEL(MultipartEchoPage, browser);

TEST_F(MultipartEchoPage, TheButtonThatSubmittedIsSentAsChromiumSendsIt)
{
    writeFileBytes(dir.file("up.txt"), "uploaded");
    const ChosenFiles chosen { { L"upload", { dir.file("up.txt").wstring() } } };
    // A trusted click in the middle of the element the selector finds.
    const auto click = [this](const std::wstring& selector) {
        // Only a deferred action is returned: the case table is built before any page is loaded,
        // so the button can't be looked up yet. The selector is captured by value because the
        // returned function outlives the argument.
        return [this, selector] {
            const auto button = page.engine.evaluateElement({}, L"document.querySelector('" + selector + L"')");
            ASSERT_TRUE(button) << toUtf8(selector);
            page.engine.clickElement(*button);
        };
    };
    const auto script = [this](const std::wstring& code) { return [this, code] { page.engine.executeScript(code); }; };
    // The entries begin right after name=" because the comparison below supplies that prefix.
    // "go\"\r\n\r\nGo\r\n" thus reads as the field go with the value Go, and the image cases hold
    // a second complete part for the y coordinate.
    const struct {
        const char* label;
        std::function<void()> before; // an earlier submission, or nothing
        std::function<void()> action;
        std::string entries; // what the button adds between the file and "after"
    } cases[] = {
        { "named submit button", {}, click(L"[name=go]"), "go\"\r\n\r\nGo\r\n" },
        { "button element with value", {}, click(L"[name=push]"), "push\"\r\n\r\nx\r\n" },
        { "image input", {}, click(L"[name=map]"),
            "map.x\"\r\n\r\n20\r\n--B\r\nContent-Disposition: form-data; name=\"map.y\"\r\n\r\n15\r\n" },
        { "image input with a value: only the point", {}, click(L"[name=spot]"),
            "spot.x\"\r\n\r\n20\r\n--B\r\nContent-Disposition: form-data; name=\"spot.y\"\r\n\r\n15\r\n" },
        { "submit without a name", {}, click(L"[value=Nameless]"), "" },
        { "submit without a value", {}, click(L"[name=bare]"), "bare\"\r\n\r\nSubmit\r\n" },
        { "script submits after a button did", click(L"[name=go]"), script(L"document.forms.top.submit()"), "" },
        { "script asks a button to submit", {}, script(L"document.forms.top.requestSubmit(document.forms.top.push)"),
            "push\"\r\n\r\nx\r\n" },
        { "image input clicked by script", {}, script(L"document.querySelector('[name=map]').click()"),
            "map.x\"\r\n\r\n0\r\n--B\r\nContent-Disposition: form-data; name=\"map.y\"\r\n\r\n0\r\n" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        show("multipart-submitters.html");
        chooseFile(L"[name=upload]", dir.file("up.txt").wstring());
        // The earlier submission's body is dropped, but its answer must be waited for; otherwise
        // it could be taken for the answer to the tested action. A button used then must not
        // appear in the later body.
        if (c.before)
            (void)submitted(c.before, "B");
        const std::string chromium = submitted(c.action, "B");
        // Rebuilt after the submission, since the button that submitted is known only from then
        // on.
        EXPECT_EQ(rebuilt(L"top", "B", chosen), chromium);
        // Not two bodies short of the button agreeing: the entries stand between file and "after".
        const std::string file = "filename=\"up.txt\"\r\nContent-Type: text/plain\r\n\r\nuploaded\r\n--B\r\n";
        const std::string after = "Content-Disposition: form-data; name=\"after\"\r\n\r\n2\r\n--B--\r\n";
        // Without entries the "after" part must follow the file directly, which proves that no
        // button was sent. With entries, one delimiter is added to separate them from "after".
        const std::string expected = c.entries.empty()
            ? file + after
            : file + "Content-Disposition: form-data; name=\"" + c.entries + "--B\r\n" + after;
        EXPECT_NE(chromium.find(expected), std::string::npos) << chromium;
    }
}

TEST_F(MultipartEchoPage, FormsAreSentInTheirAcceptCharsetElseInThePagesCharset)
{
    // A name beyond ASCII, kept as bytes: no conversion through the process locale on the way.
    const std::string resume = dir.file("").string() + "r\xc3\xa9sum\xc3\xa9.txt";
    writeFileBytes(resume, "cv");
    const ChosenFiles chosen { { L"upload", { fromUtf8(resume) } } };
    // The same text in three charsets. Characters a charset lacks become decimal references:
    // Windows-1252 has é (e9) and the euro sign (80) but writes U+65E5 as &#26085;, while
    // Shift_JIS has the two kanji and writes é as &#233;. UTF-8 needs no references.
    const std::string windows1252 = "caf\xe9 \x80 &#26085;&#26412; ?&=+\"";
    const std::string shiftJis = "caf&#233; &#8364; \x93\xfa\x96\x7b ?&=+\"";
    const std::string utf8 = "caf\xc3\xa9 \xe2\x82\xac \xe6\x97\xa5\xe6\x9c\xac ?&=+\"";
    const struct {
        const char* page; // with the forms' accept-charset in "accept"
        std::string charset; // the page's, as the browser names it
        std::string value; // the text field's value as sent
    } cases[] = {
        { "charset-windows-1252.html", "windows-1252", windows1252 },
        // The label is read as Windows-1252: the euro sign is 0x80, not a reference.
        { "charset-iso-8859-1.html", "windows-1252", windows1252 }, { "charset-shift-jis.html", "Shift_JIS", shiftJis },
        { "charset-windows-1252.html?accept=shift_jis", "windows-1252", shiftJis },
        // The first label the browser knows wins, whatever its case; commas separate too.
        { "charset-shift-jis.html?accept=no-such-charset%20WINDOWS-1252%20utf-8", "Shift_JIS", windows1252 },
        { "charset-shift-jis.html?accept=UTF-8,windows-1252", "Shift_JIS", utf8 },
        { "charset-shift-jis.html?accept=no-such-charset", "Shift_JIS", shiftJis },
        { "charset-windows-1252.html?accept=utf-16", "windows-1252", utf8 }, // UTF-16 is sent as UTF-8
        // A label of the "replacement" encoding is known and sends UTF-8.
        { "charset-shift-jis.html?accept=iso-2022-kr%20windows-1252", "Shift_JIS", utf8 },
        { "charset-shift-jis.html?accept=no-such-charset%09windows-1252", "Shift_JIS", shiftJis }, // one label
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.page);
        show(c.page);
        // Confirms the starting point: if the browser had read the page in another charset, the
        // expected values below would be tested under the wrong condition.
        ASSERT_EQ(nlohmann::json::parse(page.engine.evaluate({}, L"document.characterSet")), c.charset);
        // The charset the entries name is the one the url-encoded body is built with below.
        const auto entries = nlohmann::json::parse(
            page.engine.evaluate({}, L"(" + std::wstring(formEntriesFunction()) + L")(document.forms.plain)"));
        // The script returns the charset along with the form's entries; it is converted once here
        // and used for every url-encoded piece.
        const std::wstring charset = fromUtf8(entries["charset"].get<std::string>());
        chooseFile(L"", fromUtf8(resume));
        const std::string multipart
            = submitted([this] { page.engine.executeScript(L"document.forms.parts.submit()"); }, "B");
        EXPECT_EQ(rebuilt(L"parts", "B", chosen), multipart);
        // The line breaks on both sides make the value the entire content of a part, so a longer
        // value that merely contains it doesn't match.
        EXPECT_NE(multipart.find("\r\n\r\n" + c.value + "\r\n"), std::string::npos) << multipart;
        EXPECT_NE(multipart.find("\r\n\r\ncv\r\n"), std::string::npos) << "the chosen file's bytes";

        // A url-encoded body built from the same fields with the page's charset.
        const std::string plain
            = submitted([this] { page.engine.executeScript(L"document.forms.plain.submit()"); }, "");
        const auto field = [this](const wchar_t* expression) {
            return fromUtf8(nlohmann::json::parse(page.engine.evaluate({}, expression)).get<std::string>());
        };
        // Name and value of the first field are both encoded, so separators inside the value, such
        // as & and =, can't be mistaken for those joining the fields.
        const std::string built = RequestUtils::URLencode(field(L"document.forms.plain.elements[0].name"), charset)
            + "=" + RequestUtils::URLencode(field(L"document.forms.plain.elements[0].value"), charset)
            + "&other=" + RequestUtils::URLencode(field(L"document.forms.plain.elements[1].value"), charset);
        EXPECT_EQ(built, plain);
    }
}

// The body Chromium reports holds every part but the files' bytes: those of the files the user
// chose go into their parts, and nothing else of the body changes.
TEST(MultipartFill, ChosenFilesFillTheirEmptyPartsAndNothingElse)
{
    TempDir dir;
    writeFileBytes(dir.file("a.txt"), "line one\r\nline two\r\n");
    // Five bytes, with the length given because the leading NUL would otherwise end the literal at
    // once. The content includes "--X", the delimiter's own text, and must still be inserted
    // unchanged.
    writeFileBytes(dir.file("b.bin"), std::string("\x00\x01--X", 5));
    const std::string headers = "Content-Type: multipart/form-data; boundary=X\r\n";
    // With empty content the blank line after the headers is followed at once by the closing CR
    // LF; this is the empty part that a chosen file fills.
    const auto part = [](const std::string& disposition, const std::string& content) {
        return "--X\r\nContent-Disposition: form-data; " + disposition + "\r\nContent-Type: text/plain\r\n\r\n"
            + content + "\r\n";
    };
    const std::string title = part("name=\"title\"", "notes");
    const std::string end = "--X--\r\n";
    const std::string a = dir.file("a.txt").string(), b = dir.file("b.bin").string();
    // Files are matched to the parts of their input by order, and a part that already has bytes
    // uses up its place: with "sent" in the first part, b.bin still goes to the second. A file
    // name that differs from the chosen file's, or a part without a filename, leaves the part as
    // reported.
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
    // Without a boundary in the header the parts can't be told apart, so the call throws even
    // though no file is to be filled in.
    EXPECT_THROW(static_cast<void>(fillChosenFileParts("Content-Type: multipart/form-data\r\n", title + end, {})),
        GenericException);
}
