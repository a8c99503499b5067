/*
 * Checks how a Response judges, stores, exports and copies the content of a browse. Small helpers
 * build the input: page trees with frames go into a fake browser, captured requests go into a
 * browse context, and the Response constructor that takes a document and that context picks
 * content, sizes, time and outcome from them. For stored forms, one helper writes fields by hand
 * in an older layout and loads them again, while the round trips use the current layout in the
 * binary and the XML archive. The tests share no state, so a case can be added or changed on its
 * own.
 */
#include "core/browser/Response.h"
#include "core/browser/BrowseContext.h"
#include "core/browser/BrowserElements.h"
#include "core/engine/ResponseError.h"
#include "core/model/WrittenFormat.h"
#include "core/archive/ByteStream.h"
#include "core/archive/CXMLArchive.h"
#include "base/GenericException.h"
#include "tests/support/ArchiveRoundTrip.h"
#include "tests/support/FakeBrowser.h"
#include "tests/support/TestDocument.h"

#include "ProbeItems.h"

#include <gtest/gtest.h>

#include <functional>

using namespace ostrel;
using ostrel::test::FakeBrowser;
using ostrel::test::FakePreferences;
using ostrel::test::TestDocument;

namespace {

// Builds one node of a page tree. Callers attach children with addChildFrame and then call
// calculateTotalSize on the root, because only the node's own size is set here.
std::unique_ptr<BrowserElements> frameElements(std::wstring url, std::wstring frameName, std::string content)
{
    auto result = std::make_unique<BrowserElements>(std::move(url));
    result->setFrameName(std::move(frameName));
    // The size has to be taken before the next line moves the string away; in the other order it
    // would be read from a moved-from string.
    result->setSize(static_cast<std::int32_t>(content.size()));
    result->setContent(std::move(content));
    return result;
}

RequestInfo::Ptr record(std::wstring url, std::string body)
{
    auto info = std::make_shared<RequestInfo>();
    info->url = std::move(url);
    // Copying by iterators keeps the exact length of the body, zero bytes included. The tests
    // count these lengths in the total size.
    info->content.assign(body.begin(), body.end());
    return info;
}

// Stands for a browser that fails while it hands over its page. The constructor of Response has to
// catch the exception itself, since the test using this class expects a usable object and not a
// throw.
class ThrowingBrowser : public FakeBrowser {
public:
    std::shared_ptr<BrowserElements> getBrowserElements() override { throw GenericException(L"page gone"); }
};

// Two independent numbers decide which fields a stored response has. The schema governs
// encodedContent (from 3) and logContent (from 2); the file version governs content, the error
// pair and the time stamp.
struct StoredLayout {
    std::uint32_t schema;
    int version;
};

// Writes the fields the way a file of that schema and version holds them, as old program versions
// wrote them, then reads them back into a new response.
std::unique_ptr<Response> readOldLayout(const StoredLayout& layout, bool encoded, const std::string& content)
{
    // The stream is declared outside the inner block so that the written bytes outlive the storing
    // archive and can be read by the loading one.
    CByteArrayStream stream;
    {
        CXArchive out(stream, ArchiveMode::Store);
        // Fields go out in the order in which serializeFields is expected to read them. Moving one
        // line here makes the sentinel check at the end fail or mixes up values.
        out.out(L"timeMs", std::int32_t { 250 }).out(L"size", std::int32_t { 5 });
        if (layout.schema > 2)
            out.out(L"encodedContent", encoded);
        // The comparison is strict, so each VERSION_ constant names the last version without the
        // field. In the cases below, content is missing at 20100 and present from 20101.
        if (layout.version > Response::VERSION_CONTENT) {
            // Binary content is held as a byte array and plain content as a wide string, so a
            // reader must know the flag before it reaches this field. Callers that pass false use
            // only ASCII characters, which widen one by one without change.
            if (encoded)
                out.out(L"content", std::vector<std::uint8_t>(content.begin(), content.end()));
            else
                out.out(L"content", std::wstring(content.begin(), content.end()));
        }
        out.out(L"totalSize", std::int32_t { 50 });
        // A set flag is stored as the 16-bit number -1, not as 1; the XML export and the property
        // text show the same -1.
        if (layout.version > Response::VERSION_ERROR)
            out.out(L"errorFlag", std::int16_t { -1 }).out(L"errorCode", std::uint32_t { 500 });
        if (layout.version > Response::VERSION_TIME_STAMP)
            out.out(L"timeStamp", CTime { 1700000000 });
        if (layout.schema > 1)
            out.out(L"logContent", std::wstring(L"server said"));
        // A marker behind the last field. If loading takes one field too many or too few, the next
        // read no longer yields 77.
        out.out(L"sentinel", std::int32_t { 77 });
        out.close();
    }
    stream.seek(0, SeekOrigin::Begin);
    CXArchive in(stream, ArchiveMode::Load);
    auto response = std::make_unique<Response>();
    // Schema and version are handed over directly, as the stream holds bare fields with no class
    // information in front of them.
    response->serializeFields(in, layout.schema, layout.version);
    std::int32_t sentinel = 0;
    in.in(L"sentinel", sentinel);
    // A non-fatal check is needed here, because the fatal ASSERT macros can only be used in
    // functions that return void.
    EXPECT_EQ(sentinel, 77) << "fields read out of step";
    return response;
}

} // namespace

// The cases put the limit between 30 and 31: byte 30 makes the content binary, byte 31 does not,
// and bytes from 128 up count as text.
TEST(Response, EncodedWhenAnyByteIsAControlByteOtherThanTabOrLineEnds)
{
    struct Case {
        const char* label;
        std::string content;
        bool encoded;
    };
    // Strings with a zero byte are given a length, since a bare literal would end at the first
    // zero. The literals for bytes 30 and 31 are split because a hex escape would take the
    // following "b" as another digit. The long rows aim at both parts of the scan: 1024 bytes fill
    // 128 words exactly, while the zero at index 1026 of 1027 bytes lies in the three-byte tail.
    const Case cases[] = {
        { "plain text", "<html>\tok\r\n</html>", false },
        { "byte 31",
            "a\x1f"
            "b",
            false },
        { "byte 30",
            "a\x1e"
            "b",
            true },
        { "high bytes", "caf\xe9 \xff", false },
        { "empty", "", false },
        { "zero byte", std::string("a\0b", 3), true },
        // The zero byte comes before the first other control byte: still binary.
        { "JPEG header", std::string("\xff\xd8\xff\xe0\x00\x10JFIF", 10), true },
        { "control byte after a zero byte", std::string("ab\0\x01", 4), true },
        // Pages are read eight bytes at a time: what is in a word and in the tail after the last.
        { "long page", std::string(1000, 'x') + "\r\n\t" + std::string(21, 'y'), false },
        { "long page, byte 30 inside", std::string(500, 'x') + "\x1e" + std::string(523, 'x'), true },
        { "long page, zero byte last", std::string(1026, 'x') + std::string(1, '\0'), true },
        { "long run of high bytes and 31s",
            [] {
                std::string text;
                // Seven bytes repeated 100 times make 700. As 7 and 8 share no factor, each byte
                // value lands on each position of an eight-byte word. The values 0x9f and 0x9e are
                // 31 and 30 with the top bit set, so a scan that ignored that bit would wrongly
                // report binary content.
                for (int i = 0; i < 100; ++i)
                    text += "\x80\xff\x1f\x9f \xa0\x9e";
                return text;
            }(),
            false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(Response::isEncoded(c.content), c.encoded);
        Response response;
        // Setting the content has to refresh the flag by itself; updateEncodedContentFlag is
        // deliberately not called in this loop.
        response.setContent(c.content);
        EXPECT_EQ(response.getEncodedContent(), c.encoded);
    }
}

// Loads the same values in seven layouts and checks that absent fields keep their defaults while
// the fields after them are still read correctly.
TEST(Response, ReadsOnlyWhatEachSchemaAndFileVersionStored)
{
    struct Case {
        StoredLayout layout;
        bool content, error, timeStamp, logContent;
    };
    // The first five rows hold the schema at 3 and step the version across each limit; the last
    // two hold the version and lower the schema. Row 20403 is the last without the error pair, and
    // 20404 has it but still no time stamp.
    const Case cases[] = {
        { { 3, 20100 }, false, false, false, true },
        { { 3, 20101 }, true, false, false, true },
        { { 3, 20403 }, true, false, false, true },
        { { 3, 20404 }, true, true, false, true },
        { { 3, 20405 }, true, true, true, true },
        { { 2, 20405 }, true, true, true, true },
        { { 1, 20405 }, true, true, true, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "schema " << c.layout.schema << " version " << c.layout.version);
        const auto response = readOldLayout(c.layout, false, "hello");
        // Time, size and total size are stored in every layout, so they are expected without a
        // condition.
        EXPECT_EQ(response->getTimeMs(), 250);
        EXPECT_EQ(response->getSize(), 5);
        EXPECT_EQ(response->getTotalSize(), 50);
        EXPECT_EQ(response->getContent(), c.content ? "hello" : "");
        EXPECT_EQ(response->getErrorFlag(), c.error);
        EXPECT_EQ(response->getErrorCode(), c.error ? 500u : 0u);
        EXPECT_EQ(response->getTimeStamp(), c.timeStamp ? 1700000000 : 0);
        EXPECT_EQ(response->getLogContent(), c.logContent ? L"server said" : L"");
        // The summary is one play with the loaded time and outcome.
        EXPECT_EQ(response->getSummary().getPlayed(), 1);
        EXPECT_EQ(response->getSummary().getFailed(), c.error ? 1 : 0);
    }

    // Before schema 3 there is no stored flag: it is computed from the content.
    EXPECT_TRUE(readOldLayout({ 2, 20405 }, false, std::string("a\x02", 2))->getEncodedContent());
    // From schema 3 on binary content comes back byte for byte.
    const std::string binary("\x89PNG\r\n\x1a\n\0\xff", 10);
    // The ten bytes include a zero, a control byte and two high bytes, so neither a text
    // conversion nor a stop at the zero would go unnoticed.
    const auto png = readOldLayout({ 3, 20405 }, true, binary);
    EXPECT_TRUE(png->getEncodedContent());
    EXPECT_EQ(png->getContent(), binary);
}

TEST(Response, RoundTripsThroughBothArchivesAsTheRegisteredClass)
{
    // The lookup goes by the class name as text. The null check is fatal because the next lines
    // use the pointer.
    const RuntimeClass* runtimeClass = ClassRegistry::find("Response");
    ASSERT_NE(runtimeClass, nullptr);
    EXPECT_EQ(runtimeClass->currentSchema(), 3u);
    EXPECT_TRUE(runtimeClass->isVersionable());

    // The first string has high bytes but no control byte and counts as text; the second has a
    // zero and a 1 and counts as binary. Together they take both ways of storing content, and the
    // markup and "&" in the first also need escaping in XML.
    const std::string contents[]
        = { std::string("<p>caf\xe9 & \x80uro</p>\r\n"), std::string("\xff\xd8\x00\x01\x1f", 5) };
    for (const std::string& content : contents) {
        Response response(nullptr, content, 321);
        // Brings the flag in line with the content before storing, because the flag decides in
        // which form the content is written.
        response.updateEncodedContentFlag();
        response.setErrorFlag(true);
        response.setErrorCode(404);
        response.setTotalSize(999);
        response.setTimeStamp(1700000123);
        response.setLogContent(L"log \u00e9");
        for (const bool xml : { false, true }) {
            SCOPED_TRACE(::testing::Message() << (xml ? "xml " : "binary ") << content.size());
            const auto back
                = xml ? test::roundTripObject<CXMLArchive>(response) : test::roundTripObject<CXArchive>(response);
            ASSERT_NE(back, nullptr);
            EXPECT_EQ(back->getContent(), content);
            EXPECT_EQ(back->getEncodedContent(), response.getEncodedContent());
            EXPECT_EQ(back->getTimeMs(), 321);
            // No size is set in this test, so the value must come from the content length given to
            // the constructor.
            EXPECT_EQ(back->getSize(), static_cast<std::int32_t>(content.size()));
            EXPECT_EQ(back->getTotalSize(), 999);
            EXPECT_TRUE(back->getErrorFlag());
            EXPECT_EQ(back->getErrorCode(), 404u);
            EXPECT_EQ(back->getTimeStamp(), 1700000123);
            EXPECT_EQ(back->getLogContent(), L"log \u00e9");
        }
    }
}

// The content is binary because of its zero byte, so 0x1f, 0x00 and 0xe9 become markers while
// 0x7f, tab and line feed stay as they are.
TEST(Response, XmlExportWritesMarkersForBinaryBytesAndStaysWellFormed)
{
    Response response(nullptr, std::string("A\x1f\x00\x7f\xe9\t\n<&>", 10), 10);
    struct Case {
        std::uint32_t code;
        const wchar_t* text;
    };
    // Codes below 1000 are written in decimal and codes from 1000 up in hexadecimal: 999 stays
    // 999, and 1000 becomes 0x3e8.
    for (const Case& c : { Case { 999, L"<ErrorCode>999</ErrorCode>" }, Case { 1000, L"<ErrorCode>0x3e8</ErrorCode>" },
             Case { 0x80004005u, L"<ErrorCode>0x80004005</ErrorCode>" } }) {
        response.setErrorCode(c.code);
        EXPECT_NE(response.toXml().find(c.text), std::wstring::npos) << c.code;
    }
    response.setErrorFlag(true);
    response.setTotalSize(-1);
    const std::wstring xml = response.toXml();
    // Escaping happens twice in the content: byte 0x1f first becomes the marker &#x1f; and then
    // its "&" is escaped like any other, giving &amp;#x1f; in the document. An empty log still
    // gets its element. For the time stamp only the opening tag is looked for.
    for (const wchar_t* part : { L"<ErrorFlag>-1</ErrorFlag>", L"<Size>10</Size>", L"<TotalSize>-1</TotalSize>",
             L"<Content>A&amp;#x1f;&amp;#x00;\x7f&amp;#xe9;\t\n&lt;&amp;&gt;</Content>", L"<LogSection></LogSection>",
             L"<TimeStamp>" }) {
        EXPECT_NE(xml.find(part), std::wstring::npos) << std::string(part, part + std::wcslen(part));
    }
    // Called alone, the function yields the marker with its "&" unescaped; the second step belongs
    // to toXml.
    EXPECT_EQ(Response::contentForXml(std::string("\x1f", 1)), L"&#x1f;");
    // Well-formed: no raw control character but tab and line ends, and every "&" starts an entity.
    for (std::size_t i = 0; i < xml.size(); ++i) {
        const wchar_t c = xml[i];
        EXPECT_FALSE(c < 0x20 && c != L'\t' && c != L'\n' && c != L'\r') << "raw control character at " << i;
        if (c == L'&') {
            const std::wstring_view rest = std::wstring_view(xml).substr(i);
            // Numeric references are left out of the list on purpose: a marker written without the
            // second escaping step would begin with "&#" and fail here.
            EXPECT_TRUE(rest.starts_with(L"&amp;") || rest.starts_with(L"&lt;") || rest.starts_with(L"&gt;")
                || rest.starts_with(L"&quot;") || rest.starts_with(L"&apos;"))
                << "bare & at " << i;
        }
    }
}

TEST(Response, PassiveBrowseTakesTheFirstCapturedRecordOfTheFirstXhr)
{
    TestDocument document;
    FakeBrowser browser;
    BrowseContext context(&browser, nullptr);
    // The context is passive as long as no initial dispatch is set; the page tests below set one
    // to leave this mode.
    ASSERT_TRUE(context.isPassive());
    context.getXMLHttpRequests().emplace_back(L"/api/data", L"");
    context.getXMLHttpRequests().emplace_back(L"/api/other", L"");
    *context.getRequests() = { record(L"http://h/page", "12345"), record(L"http://h/api/data?x=1", "{\"a\":1}"),
        record(L"http://h/api/data?x=2", "second") };
    context.setDurationMs(420);

    Response response(&document, context);
    EXPECT_EQ(response.getContent(), "{\"a\":1}");
    EXPECT_EQ(response.getSize(), 7);
    // The total counts the bodies of all three records, 18 bytes, although only the seven bytes of
    // the matching one become the content.
    EXPECT_EQ(response.getTotalSize(), 5 + 7 + 6);
    EXPECT_EQ(response.getTimeMs(), 420);
    EXPECT_FALSE(response.getErrorFlag());
    EXPECT_GT(response.getId(), 0);
    EXPECT_EQ(response.getSummary().getPlayed(), 1);
    EXPECT_EQ(response.getSummary().getSucceeded(), 1);

    // No XHR, or none that matches: no content, size unknown, every body counted.
    context.getXMLHttpRequests().clear();
    // The same context is used again, so the records are still there and the total stays 18 while
    // the size falls back to -1.
    Response noXhr(&document, context);
    EXPECT_EQ(noXhr.getContent(), "");
    EXPECT_EQ(noXhr.getSize(), -1);
    EXPECT_EQ(noXhr.getTotalSize(), 18);
}

TEST(Response, PageBrowseTakesTheTargetFramesContentAndClonesErrorsAndMessages)
{
    TestDocument document;
    FakeBrowser browser;
    auto page = frameElements(L"http://h/", L"", "<frameset/>");
    page->addChildFrame(frameElements(L"http://h/menu", L"menu", "menu"));
    page->addChildFrame(frameElements(L"http://h/main", L"main", std::string("main\x01", 5)));
    // Has to run after both children are attached; it gives the root 11 + 4 + 5 = 20, which the
    // last part of the test reads.
    page->calculateTotalSize();
    browser.elements = std::move(page);
    FakePreferences preferences;
    BrowseContext context(&browser, &preferences);
    context.setInitialDispatch(FrameId { "top" });
    // The second argument names the target frame. It selects "main" in the tree, so neither the
    // frameset nor the menu may show up in the content.
    context.setInitialNavigation(BrowserNavigation(L"http://h/main", L"main"));
    context.setErrorFlag(true);
    context.setErrorCode(500);
    context.setDurationMs(1234);
    context.addError(std::make_unique<test::ProbeError>());
    context.addError(std::make_unique<test::ProbeError>());
    context.addMessage(std::make_unique<test::ProbeMessageBox>());

    Response response(&document, context);
    EXPECT_EQ(response.getContent(), std::string("main\x01", 5));
    EXPECT_TRUE(response.getEncodedContent());
    EXPECT_EQ(response.getSize(), 5);
    // With a target frame the total is that frame's own 5 bytes, not the 20 of the whole page.
    EXPECT_EQ(response.getTotalSize(), 5);
    EXPECT_TRUE(response.getErrorFlag());
    EXPECT_EQ(response.getErrorCode(), 500u);
    EXPECT_EQ(response.getTimeMs(), 1234);
    // Errors come first and messages after them, so index 2 is the message box. The count is
    // checked fatally because the lines below index into the list.
    ASSERT_EQ(response.getChildCount(), 3u);
    EXPECT_EQ(response.getSubItems()[0]->getRuntimeClass().name, "ProbeError");
    EXPECT_EQ(response.getSubItems()[2]->getRuntimeClass().name, "ProbeMessageBox");
    // Copies, with ids of their own; the context still owns its items.
    EXPECT_NE(response.getSubItems()[0].get(), context.getErrors()[0].get());
    EXPECT_GT(response.getSubItems()[0]->getId(), 0);
    EXPECT_NE(response.getSubItems()[0]->getId(), response.getSubItems()[1]->getId());
    EXPECT_EQ(context.getErrors().size(), 2u);
    // The two errors count as warnings and the message box does not; the one failure comes from
    // the error flag of the context.
    EXPECT_EQ(response.getSummary().getWarnings(), 2);
    EXPECT_EQ(response.getSummary().getFailed(), 1);

    // Without a target frame: the whole page and its total size.
    context.setInitialNavigation(BrowserNavigation(L"http://h/", L""));
    Response whole(&document, context);
    EXPECT_EQ(whole.getContent(), "<frameset/>");
    EXPECT_EQ(whole.getTotalSize(), 11 + 4 + 5);

    // A browser that cannot deliver its page: content empty, sizes unknown, still a response.
    ThrowingBrowser broken;
    BrowseContext brokenContext(&broken, nullptr);
    // Needed to make the response ask the browser for its page. Without it the context would be
    // passive and the exception would not be reached.
    brokenContext.setInitialDispatch(FrameId { "top" });
    Response none(&document, brokenContext);
    EXPECT_EQ(none.getContent(), "");
    EXPECT_EQ(none.getSize(), -1);
    EXPECT_EQ(none.getTotalSize(), -1);
}

// The response's copy of an error of the browse holds every field of it, a play context of its
// own, its children and a fresh id, in a document read from an old file too: a copy through the
// archive read the play context back in that file's form, though it was written in the current
// one, and lost or mixed up the variables.
TEST(Response, ErrorsOfTheBrowseAreCopiedWithEveryField)
{
    const auto error = [](ScriptDocument& document, std::wstring url) {
        // The description holds markup characters and quotes, which would show a copy that went
        // through text without proper escaping.
        auto made = std::make_unique<ResponseError>(
            &document, L"Connection", ResponseError::RESPONSE_ERROR, L"refused <at> & \"there\"");
        made->setUrl(std::move(url));
        return made;
    };
    // A case holds a function and not a finished error, because the context takes ownership and
    // each document version needs a new one made for its own document.
    struct Case {
        const char* what;
        std::function<std::unique_ptr<ResponseError>(ScriptDocument&)> make;
    };
    const Case cases[] = {
        { "a plain error",
            [&](ScriptDocument& document) {
                // A very long address, to show that the copy does not cut it.
                auto made = error(document, L"http://h/p?q=" + std::wstring(5000, L'a'));
                made->getPlayContext()->getVariables()[L"user"] = L"a&b";
                // A variable with an empty value must stay in the map as an entry and not be
                // dropped.
                made->getPlayContext()->getVariables()[L"empty"] = L"";
                return made;
            } },
        { "an error without a play context",
            [&](ScriptDocument& document) {
                auto made = error(document, L"");
                made->setLevel(ResponseError::RESPONSE_INFO);
                made->setCategory(L"JavaScript");
                // An error may have no play context; the copy must then have none either, rather
                // than a new empty one.
                made->setPlayContext(nullptr);
                return made;
            } },
        { "an error with a child",
            [&](ScriptDocument& document) {
                auto made = error(document, L"http://h/");
                made->addItem(error(document, L"http://h/child"));
                return made;
            } },
    };
    // Each case runs with the current version and with an older one, as the copy must not depend
    // on the version of the document it is made in.
    const int versions[] = { WrittenFormat::CURRENT_DOCUMENT_VERSION, 20701 };
    FakeBrowser browser;
    for (const int version : versions)
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what + std::string(" in a document of version ") + std::to_string(version));
            TestDocument document;
            // The version is set before the errors and the response are created, so both are made
            // in a document that already counts as old.
            document.setVersion(version);
            BrowseContext context(&browser, nullptr);
            context.setInitialDispatch(FrameId { "top" });
            context.addError(c.make(document));
            // The reference stays valid for the whole run, since the context keeps its errors when
            // the response copies them.
            const auto& original = static_cast<const ResponseError&>(*context.getErrors().front());

            Response response(&document, context);
            ASSERT_EQ(response.getChildCount(), 1u);
            const auto* copy = dynamic_cast<const ResponseError*>(response.getSubItems()[0].get());
            ASSERT_NE(copy, nullptr);
            EXPECT_NE(copy, &original);
            EXPECT_GT(copy->getId(), 0);
            EXPECT_NE(copy->getId(), original.getId());
            // The copy must also be registered under its new id, so that a lookup in the document
            // finds this very object.
            EXPECT_EQ(document.findCachedItem(copy->getId()), copy);
            // One error gives one warning, also for the case with a child and for the one at info
            // level.
            EXPECT_EQ(response.getSummary().getWarnings(), 1);
            EXPECT_EQ(copy->getUrl(), original.getUrl());
            EXPECT_EQ(copy->getDescription(), original.getDescription());
            EXPECT_EQ(copy->getCategory(), original.getCategory());
            EXPECT_EQ(copy->getLevel(), original.getLevel());
            ASSERT_EQ(copy->getPlayContext() != nullptr, original.getPlayContext() != nullptr);
            if (copy->getPlayContext()) {
                EXPECT_NE(copy->getPlayContext(), original.getPlayContext());
                EXPECT_EQ(copy->getPlayContext()->getPlayPosition(), original.getPlayContext()->getPlayPosition());
                EXPECT_EQ(copy->getPlayContext()->getVariables(), original.getPlayContext()->getVariables());
            }
            // Equal counts are required before the loop, which uses one index for both lists.
            ASSERT_EQ(copy->getChildCount(), original.getChildCount());
            for (std::size_t i = 0; i < copy->getChildCount(); ++i) {
                const auto* child = dynamic_cast<const ResponseError*>(copy->getSubItems()[i].get());
                ASSERT_NE(child, nullptr);
                EXPECT_EQ(child->getUrl(), static_cast<const ResponseError&>(*original.getSubItems()[i]).getUrl());
                EXPECT_NE(child->getId(), original.getSubItems()[i]->getId());
            }
        }
}

TEST(Response, CopyKeepsTheSummaryUntilTimeOrOutcomeIsSet)
{
    TestDocument document;
    Response original(&document, std::string("body"), 100);
    // Adds a warning that time and outcome alone would not give, so the test can tell a copied
    // summary from one that was built anew. Setting the error code and the log afterwards leaves
    // it in place.
    original.getSummary().warning(1);
    original.setErrorCode(302);
    original.setLogContent(L"log");
    original.setErrorDescription(L"not copied");

    Response copy(&document, original);
    EXPECT_EQ(copy.getContent(), "body");
    EXPECT_EQ(copy.getErrorCode(), 302u);
    EXPECT_EQ(copy.getLogContent(), L"log");
    EXPECT_EQ(copy.getErrorDescription(), L"");
    EXPECT_EQ(copy.getSummary().getWarnings(), 1);
    EXPECT_NE(copy.getId(), original.getId());

    // Setting the time rebuilds the summary as a single play: the warning is gone and the maximum
    // is 700. Code that counts warnings must therefore do so after the time is set.
    copy.setTimeMs(700);
    EXPECT_EQ(copy.getSummary().getWarnings(), 0);
    EXPECT_EQ(copy.getSummary().getPlayed(), 1);
    EXPECT_EQ(copy.getSummary().getMaxResponseTime(), 700);
    copy.setErrorFlag(true);
    EXPECT_EQ(copy.getSummary().getFailed(), 1);
}

// The two flags have different text forms: errorFlag reads as -1 and encodedContent as false.
// Content is widened byte by byte, so 0xe9 becomes the character U+00E9.
TEST(Response, PropertiesByName)
{
    Response response(nullptr, std::string("caf\xe9"), 42);
    response.setErrorCode(404);
    response.setErrorFlag(true);
    EXPECT_EQ(response.getProperty(L"itemType"), L"Response");
    EXPECT_EQ(response.getProperty(L"timeMs"), L"42");
    EXPECT_EQ(response.getProperty(L"size"), L"4");
    EXPECT_EQ(response.getProperty(L"errorFlag"), L"-1");
    EXPECT_EQ(response.getProperty(L"errorCode"), L"404");
    EXPECT_EQ(response.getProperty(L"encodedContent"), L"false");
    EXPECT_EQ(response.getProperty(L"content"), L"caf\u00e9");
    EXPECT_TRUE(response.setProperty(L"totalSize", L"77"));
    EXPECT_EQ(response.getTotalSize(), 77);
}
