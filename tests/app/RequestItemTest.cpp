// The request item: properties, derived queries, export and both archive forms with every gate.
#include "app/items/http/FormPartItem.h"
#include "app/items/http/Parameter.h"
#include "app/items/http/Request.h"
#include "core/browser/FrameStack.h"
#include "core/model/Variable.h"
#include "tests/app/HttpItemArchive.h"

#include <gtest/gtest.h>

#include <functional>
#include <string_view>

using namespace ostrel;
using namespace ostrel::test;

namespace {

// Fills a request with values that differ from those of a new one, so that a field lost in an
// archive shows up as its default. The archive tests call this first and then override what they
// need: one makes the request active again, another clears the two sub-request flags.
void setAll(Request& request)
{
    request.setHost(L"example.org:8080");
    request.setPath(L"/a b/é?");
    request.setProtocol(L"https");
    request.setResource(L"res");
    request.setTargetFrame(L"main");
    request.setLabel(L"Home & <away>");
    // The older layout test spells out this same text as its expected headers, so the two literals
    // have to change together.
    request.setHeaders(L"Referer: http://example.org/\nContent-Type: application/x-www-form-urlencoded");
    request.setMultipartBoundary(L"----b");
    request.setNewWindowSize(640, 480);
    request.setFormCharset(L"utf-8");
    request.setDefaultMethod(Request::METHOD_POST);
    request.setWaitForSubRequests(true);
    request.setExecutionMode(Request::MODE_XHR);
    request.setLenientSubrequestCount(true);
    // A new request is active, so false is the value that proves the flag was carried over.
    request.setActive(false);
    request.setOpener(std::make_shared<FrameStack>());
    request.setItemName(L"named");
}

TEST(Request, NewRequestHasTheToolboxDefaults)
{
    // Declared before the request, which is given its address, so that the document is destroyed
    // after it. The other tests keep the same order.
    TestDocument document;
    Request request(&document);
    EXPECT_EQ(request.getProtocol(), L"http");
    EXPECT_EQ(request.getHost(), L"host");
    EXPECT_EQ(request.getMethodName(), L"GET");
    EXPECT_EQ(request.getDefaultMethod(), Request::METHOD_GET);
    EXPECT_TRUE(request.isActive());
    EXPECT_FALSE(request.getWaitForSubRequests());
    // With no path, port or parameters set, the address is just scheme and host, without a
    // trailing slash.
    EXPECT_EQ(request.getUrl(), L"http://host");
}

// Properties are set as text and converted to the type of the field: "300" reads back as the
// number 300 and "true" as a set flag. The tag is the exception in storage, since it can be set
// and read but comes back empty after loading.
TEST(Request, PropertiesAreRegisteredByNameAndTagIsNeverArchived)
{
    TestDocument document;
    Request request(&document);
    std::vector<std::wstring> names;
    for (const auto& [name, info] : request.getProperties())
        names.push_back(name);
    // The whole list is compared, in alphabetical order, so a newly registered property has to be
    // added here at its sorted place.
    EXPECT_EQ(names,
        (std::vector<std::wstring> { L"defaultMethod", L"executionMode", L"formCharset", L"headers", L"host",
            L"itemType", L"label", L"multipartBoundary", L"newWindowHeight", L"newWindowWidth", L"path", L"protocol",
            L"resource", L"tag", L"targetFrame", L"waitForSubRequests" }));
    EXPECT_EQ(request.getProperty(L"itemType"), L"Request");
    EXPECT_TRUE(request.setProperty(L"tag", L"remember me"));
    EXPECT_TRUE(request.setProperty(L"newWindowWidth", L"300"));
    EXPECT_TRUE(request.setProperty(L"waitForSubRequests", L"true"));
    EXPECT_EQ(request.getNewWindowWidth(), 300);
    EXPECT_EQ(request.getProperty(L"tag"), L"remember me");
    for (const ArchiveForm form : BOTH_FORMS) {
        SCOPED_TRACE(formName(form));
        const auto back = roundTrip<Request>(form, request);
        ASSERT_NE(back, nullptr);
        // The source request still holds "remember me", so an empty text here shows that the
        // archive did not carry it. The two values checked next show that the other properties set
        // by name were stored.
        EXPECT_EQ(back->getProperty(L"tag"), L"");
        EXPECT_EQ(back->getNewWindowWidth(), 300);
        EXPECT_TRUE(back->getWaitForSubRequests());
    }
}

// A number after the colon in the host wins; otherwise the protocol decides, compared without
// regard to case. Text that is no number, as in example.org:abc, and an empty port, as in
// example.org:, both fall back, giving 80 for http and 443 for https.
TEST(Request, PortComesFromTheHostOrTheProtocol)
{
    struct Case {
        const wchar_t* protocol;
        const wchar_t* host;
        int port;
    };
    const Case cases[] = {
        { L"http", L"example.org:8080", 8080 },
        { L"http", L"example.org", 80 },
        { L"HTTPS", L"example.org", 443 },
        { L"http", L"example.org:abc", 80 },
        { L"hTTps", L"example.org:abc", 443 },
        { L"https", L"example.org:", 443 },
    };
    TestDocument document;
    for (const Case& c : cases) {
        SCOPED_TRACE(toUtf8(c.host));
        Request request(&document);
        request.setProtocol(c.protocol);
        request.setHost(c.host);
        EXPECT_EQ(request.getPort(), c.port);
    }
}

// Each case is read twice, once with variables expanded and once as stored. A javascript address
// is joined with a bare colon instead of "://", and an empty protocol leaves out the separator as
// well.
TEST(Request, UrlJoinsSchemeHostPathAndExpandedQuery)
{
    TestDocument document;
    document.defineVariable(L"site", L"example.org");
    document.defineVariable(L"who", L"bob smith");
    document.defineVariable(L"scheme", L"https");
    struct Case {
        const wchar_t* protocol;
        const wchar_t* host;
        const wchar_t* path;
        bool withQuery;
        const wchar_t* substituted;
        const wchar_t* stored;
    };
    // In the third case the stored form keeps ${site} in the host, yet the query already shows
    // bob+smith: the parameter value is expanded in both forms. Spaces become plus signs in the
    // query only; the last case keeps the blank of "bob smith" in the path.
    const Case cases[] = {
        { L"javascript", L"", L"alert(1)", false, L"javascript:alert(1)", L"javascript:alert(1)" },
        { L"", L"example.org", L"/x", false, L"example.org/x", L"example.org/x" },
        { L"http", L"${site}", L"/p", true, L"http://example.org/p?user=bob+smith&flag=",
            L"http://${site}/p?user=bob+smith&flag=" },
        // Every part may hold references, the path more than one.
        { L"${scheme}", L"${site}:8080", L"/a/${site}/${who}", false,
            L"https://example.org:8080/a/example.org/bob smith", L"${scheme}://${site}:8080/a/${site}/${who}" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(toUtf8(c.substituted));
        Request request(&document);
        request.setProtocol(c.protocol);
        request.setHost(c.host);
        request.setPath(c.path);
        if (c.withQuery) {
            // The last argument is the parameter's method. Those with 0 and 1 join the query, and
            // the two with 2 belong to the body and must not appear in the address. A parameter
            // with an empty value still gets its equals sign, as in "flag=".
            request.addItem(std::make_unique<Parameter>(&document, L"user", L"${who}", true, 0));
            request.addItem(std::make_unique<Parameter>(&document, L"flag", L"", true, 1));
            request.addItem(std::make_unique<Parameter>(&document, L"body", L"x", true, 2));
            request.addItem(std::make_unique<Parameter>(&document, L"empty", L"", false, 2));
        }
        EXPECT_EQ(request.getUrl(), c.substituted);
        EXPECT_EQ(request.getUrl(Request::Substitute::No), c.stored);
    }
}

// Three things can each turn the method into POST: a multipart content type, a parameter sent in
// the body, and the default method. The test switches them on one at a time, with the others off,
// so each is shown to be enough by itself.
TEST(Request, MethodFollowsMultipartHeadersAndBodyParameters)
{
    TestDocument document;
    Request request(&document);
    // Neither the header name nor its value is in the usual case, and the lines end in a carriage
    // return and line feed, so matching must cope with all of that.
    request.setHeaders(L"Referer: x\r\ncontent-type: Multipart/form-data; boundary=b");
    EXPECT_TRUE(request.isMultipart());
    EXPECT_EQ(request.getMethodName(), L"POST");
    // Multipart appears here only as the value of Referer and of a header whose name merely ends
    // in Content-Type. The full header name has to match, so neither counts.
    request.setHeaders(L"Referer: multipart\nX-Content-Type: multipart");
    EXPECT_FALSE(request.isMultipart());
    EXPECT_FALSE(request.hasPostParameters());
    EXPECT_EQ(request.getMethodName(), L"GET");
    // The request owns the parameter after addItem; the reference is kept to change its method in
    // place below. Method 1 still counts as GET, and only 2 makes a body parameter.
    auto& parameter
        = static_cast<Parameter&>(*request.addItem(std::make_unique<Parameter>(&document, L"a", L"b", true, 1)));
    EXPECT_EQ(request.getMethodName(), L"GET");
    parameter.setMethod(2);
    EXPECT_TRUE(request.hasPostParameters());
    EXPECT_EQ(request.getMethodName(), L"POST");
    parameter.setMethod(0);
    // The parameter is first put back to 0 so that the default method is the only reason left for
    // POST.
    request.setDefaultMethod(Request::METHOD_POST);
    EXPECT_EQ(request.getMethodName(), L"POST");
}

// Linking replaces the variable's value, where it is found, with a reference to its name. It stops
// at the first field that matches, and the result tells whether anything was replaced.
TEST(Request, LinksHostProtocolOrPathToAVariable)
{
    TestDocument document;
    Request request(&document);
    request.setHost(L"example.org");
    request.setPath(L"/shop/example.org/x");
    // The variable is not defined in the document; its name and value are taken from the object
    // passed in. The fields are therefore read back without substitution, to see the reference
    // itself.
    Variable site(&document, L"site", L"example.org");
    EXPECT_TRUE(request.linkTo(site));
    EXPECT_EQ(request.getHost(Request::Substitute::No), L"${site}");
    EXPECT_EQ(request.getPath(Request::Substitute::No), L"/shop/example.org/x") << "the host linked: path untouched";
    // The host is now ${site} and does not contain "shop", so the search goes on to the path. Only
    // the matching piece is replaced: /shop/example.org/x becomes /${shop}/example.org/x.
    Variable shop(&document, L"shop", L"shop");
    EXPECT_TRUE(request.linkTo(shop));
    EXPECT_EQ(request.getPath(Request::Substitute::No), L"/${shop}/example.org/x");
    Variable none(&document, L"none", L"zzz");
    EXPECT_FALSE(request.linkTo(none));
}

// The port is cut off the host and exported as its own element, and variables stay as references
// instead of being expanded. Markup characters and both kinds of quotes are escaped in the values.
TEST(Request, ExportEscapesValuesAndListsHeaderLines)
{
    TestDocument document;
    Request request(&document);
    request.setProtocol(L"https");
    request.setHost(L"shop.example:${port}");
    request.setPath(L"/a?b=<c>&d");
    request.setLabel(L"Tom's \"cart\"");
    request.setExecutionMode(Request::MODE_REDIRECT);
    request.setHeaders(L"Referer: http://x/?a=1&b=2\nno colon here\n\n\nContent-Type: text/<plain>\n");
    const std::wstring xml = request.toXml();
    const std::wstring expectedTail = L"<Protocol>https</Protocol>\n"
                                      L"<Path>/a?b=&lt;c&gt;&amp;d</Path>\n"
                                      L"<Label>Tom&apos;s &quot;cart&quot;</Label>\n"
                                      L"<Method>GET</Method>\n"
                                      L"<Host>shop.example</Host>\n"
                                      L"<Mode>redirect</Mode>\n"
                                      L"<Port>${port}</Port>\n"
                                      L"<Header name='Referer'>http://x/?a=1&amp;b=2</Header>\n"
                                      L"<Header name='Content-Type'>text/&lt;plain&gt;</Header>\n";
    // Only the end of the export is compared, so what comes before the protocol is not fixed here.
    // The size check comes first because the subtraction below would wrap around on a shorter
    // text.
    ASSERT_GE(xml.size(), expectedTail.size());
    EXPECT_EQ(xml.substr(xml.size() - expectedTail.size()), expectedTail);

    // A line of blanks ends the header list; an unknown mode exports empty; the default port.
    request.setHost(L"shop.example");
    // The protocol is still https from above, which is why the port becomes 443 once the host has
    // none.
    request.setExecutionMode(7);
    request.setHeaders(L"Referer: r\n   \nContent-Type: t");
    const std::wstring second = request.toXml();
    // Searching for the three elements as one run also checks that they follow each other directly
    // and in this order.
    EXPECT_NE(second.find(L"<Mode></Mode>\n<Port>443</Port>\n<Header name='Referer'>r</Header>\n"), std::wstring::npos);
    EXPECT_EQ(second.find(L"Content-Type"), std::wstring::npos);
}

TEST(Request, RoundTripsEveryFieldInBothForms)
{
    TestDocument document;
    Request request(&document);
    setAll(request);
    // Undoes the inactive flag from setAll, so that this test loads an active request; the older
    // layout test covers the inactive one.
    request.setActive(true);
    for (const ArchiveForm form : BOTH_FORMS) {
        SCOPED_TRACE(formName(form));
        const auto back = roundTrip<Request>(form, request);
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->getHost(), L"example.org:8080");
        EXPECT_EQ(back->getPath(), L"/a b/é?");
        EXPECT_EQ(back->getProtocol(), L"https");
        EXPECT_EQ(back->getResource(), L"res");
        EXPECT_EQ(back->getTargetFrame(), L"main");
        EXPECT_EQ(back->getLabel(), L"Home & <away>");
        EXPECT_EQ(back->getHeaders(), request.getHeaders());
        EXPECT_EQ(back->getMultipartBoundary(), L"----b");
        EXPECT_EQ(back->getNewWindowWidth(), 640);
        EXPECT_EQ(back->getNewWindowHeight(), 480);
        EXPECT_EQ(back->getFormCharset(), L"utf-8");
        EXPECT_EQ(back->getDefaultMethod(), Request::METHOD_POST);
        EXPECT_TRUE(back->getWaitForSubRequests());
        EXPECT_EQ(back->getExecutionMode(), Request::MODE_XHR);
        EXPECT_TRUE(back->getLenientSubrequestCount());
        EXPECT_TRUE(back->isActive());
        // The opener set by setAll is an empty stack, so only its presence is checked, not its
        // content.
        EXPECT_NE(back->getOpener(), nullptr);
        EXPECT_EQ(back->getItemName(), L"named");
    }
}

// The fields few requests set live in a part made on the first value other than its default: a
// request with one of them set, or with one set back to its default, must store exactly what it
// stored before, and loading, storing again and copying must keep the value and nothing else.
TEST(Request, RarelySetFieldsSurviveSaveLoadAndCopyEachOnItsOwn)
{
    // The check runs on the request itself, on the loaded one, on the clone, and once more on the
    // request after the clone was changed.
    struct Case {
        const char* name;
        std::function<void(Request&)> set;
        std::function<bool(const Request&)> holds;
    };
    const Case cases[] = {
        { "none", [](Request&) {}, [](const Request& r) { return r.getResource().empty() && !r.getOpener(); } },
        { "resource", [](Request& r) { r.setResource(L"res"); },
            [](const Request& r) { return r.getResource() == L"res"; } },
        { "target frame", [](Request& r) { r.setTargetFrame(L"main"); },
            [](const Request& r) { return r.getTargetFrame() == L"main"; } },
        { "boundary", [](Request& r) { r.setMultipartBoundary(L"----b"); },
            [](const Request& r) { return r.getMultipartBoundary() == L"----b"; } },
        { "window size", [](Request& r) { r.setNewWindowSize(640, 0); },
            [](const Request& r) { return r.getNewWindowWidth() == 640 && r.getNewWindowHeight() == 0; } },
        { "label", [](Request& r) { r.setLabel(L"Home"); },
            [](const Request& r) { return r.getLabel(Request::Substitute::No) == L"Home"; } },
        { "charset", [](Request& r) { r.setFormCharset(L"utf-8"); },
            [](const Request& r) { return r.getFormCharset() == L"utf-8"; } },
        { "lenient", [](Request& r) { r.setLenientSubrequestCount(true); },
            [](const Request& r) { return r.getLenientSubrequestCount(); } },
        { "opener", [](Request& r) { r.setOpener(std::make_shared<FrameStack>()); },
            [](const Request& r) { return r.getOpener() != nullptr; } },
        { "by property", [](Request& r) { r.setProperty(L"formCharset", L"koi8-r"); },
            [](const Request& r) { return r.getProperty(L"formCharset") == L"koi8-r"; } },
        { "set back to the default",
            [](Request& r) {
                // The first call gives the field a value other than its default and the second
                // takes it back. The stored bytes must then equal those of an untouched request,
                // so a part that has been made but holds only defaults must leave no trace.
                r.setTargetFrame(L"main");
                r.setTargetFrame(L"");
            },
            [](const Request& r) { return r.getTargetFrame().empty(); } },
    };
    for (const ArchiveForm form : BOTH_FORMS) {
        TestDocument plainDocument;
        Request plain(&plainDocument);
        // The baseline is made anew for each form, since bytes can only be compared within the
        // same form.
        const std::vector<std::uint8_t> plainBytes
            = storeArchive(form, &plainDocument, [&](CXArchive& ar) { ar.out(&plain); });
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << formName(form) << " " << c.name);
            TestDocument document;
            Request request(&document);
            c.set(request);
            // Without this check, a setter that did nothing would only show up later, where it
            // looks like a fault in storing.
            ASSERT_TRUE(c.holds(request));
            std::vector<std::uint8_t> stored;
            // The empty layout means the current one, and the last argument receives the bytes
            // that were written.
            const auto back = roundTrip<Request>(form, request, {}, &stored);
            ASSERT_NE(back, nullptr);
            EXPECT_TRUE(c.holds(*back));
            // These two were never set, so they must still hold the values of a new request; a
            // field read out of step would disturb them.
            EXPECT_EQ(back->getHost(), L"host");
            EXPECT_EQ(back->getProtocol(), L"http");
            std::vector<std::uint8_t> storedAgain;
            // Only the bytes matter in this second pass, so the loaded request is dropped on
            // purpose.
            static_cast<void>(roundTrip<Request>(form, *back, {}, &storedAgain));
            EXPECT_EQ(storedAgain, stored) << "stored again as it was";
            // The names are plain character pointers, and comparing those directly would compare
            // addresses instead of text.
            if (std::string_view(c.name) == "none" || std::string_view(c.name) == "set back to the default")
                EXPECT_EQ(stored, plainBytes) << "a default stores as a request that never had the field";
            else
                EXPECT_NE(stored, plainBytes);
            const std::unique_ptr<ScriptItem> copy = request.clone(&document);
            auto* copied = dynamic_cast<Request*>(copy.get());
            ASSERT_NE(copied, nullptr);
            EXPECT_TRUE(c.holds(*copied));
            // In the target frame and charset cases this writes over the very value being tested,
            // so a part shared between request and clone would make the last check fail.
            copied->setTargetFrame(L"other");
            copied->setFormCharset(L"latin1");
            EXPECT_TRUE(c.holds(request)) << "the copy has a part of its own";
        }
    }
}

// The flag is written only when it is set. A missing element must therefore load as inactive, even
// though a new request starts out active.
TEST(Request, XmlFormLeavesOutTheActiveFlagOfASubRequest)
{
    TestDocument document;
    Request request(&document);
    for (const bool active : { false, true }) {
        request.setActive(active);
        std::vector<std::uint8_t> stored;
        const auto back = roundTrip<Request>(ArchiveForm::Xml, request, {}, &stored);
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->isActive(), active);
        // The first search wants the element with the value 1; the second accepts any mention of
        // the name. Together they show that an inactive request leaves the element out instead of
        // writing a 0.
        EXPECT_EQ(asText(stored).find("<isActive>1</isActive>") != std::string::npos, active);
        EXPECT_EQ(asText(stored).find("isActive") != std::string::npos, active);
    }
}

// Stores one request in each older layout and loads it again. A field that the layout lacks must
// take the default for its age, and the fields after it must still be read correctly.
TEST(Request, OlderLayoutsLoadWithTheirDefaults)
{
    struct Case {
        const char* name;
        // Holds an archive version, a class name and the schema used for that class; an empty
        // class name leaves the schemas alone and changes only the archive version.
        OldLayout layout;
        std::int32_t defaultMethod;
        bool waitForSubRequests;
        bool lenient;
        bool opener;
        const wchar_t* label;
        const wchar_t* headers;
        const wchar_t* charset;
        std::int32_t mode;
    };
    const wchar_t* headers = L"Referer: http://example.org/\nContent-Type: application/x-www-form-urlencoded";
    // The defaults are not always those of a new request. Waiting for sub-requests was stored as
    // false, yet schema 8 and below load it as true; the lenient count does the same at schemas 4
    // and 1. The charset is empty from schema 6 down, the opener is gone at 4, and the headers are
    // gone at 1. Archive version 20399 loses only the label.
    const Case cases[] = {
        { "current", {}, 2, false, false, true, L"Home & <away>", headers, L"utf-8", 1 },
        { "schema 9", { CURRENT_VERSION, "Request", 9 }, 2, false, false, true, L"Home & <away>", headers, L"utf-8",
            0 },
        { "schema 8", { CURRENT_VERSION, "Request", 8 }, 2, true, false, true, L"Home & <away>", headers, L"utf-8", 0 },
        { "schema 6", { CURRENT_VERSION, "Request", 6 }, 2, true, false, true, L"Home & <away>", headers, L"", 0 },
        { "schema 4", { CURRENT_VERSION, "Request", 4 }, 2, true, true, false, L"Home & <away>", headers, L"", 0 },
        { "schema 1", { CURRENT_VERSION, "Request", 1 }, 2, true, true, false, L"Home & <away>", L"", L"", 0 },
        { "before 20400", { 20399, "", 0 }, 2, false, false, true, L"", headers, L"utf-8", 1 },
        { "before 20102", { 20101, "", 0 }, 2, false, false, true, L"", headers, L"utf-8", 1 },
    };
    TestDocument document;
    Request request(&document);
    setAll(request);
    // Both flags are stored as false because the old schemas load them as true; with the values
    // from setAll, a default could not be told from a stored value.
    request.setLenientSubrequestCount(false);
    request.setWaitForSubRequests(false);
    for (const ArchiveForm form : BOTH_FORMS) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << formName(form) << " " << c.name);
            const auto back = roundTrip<Request>(form, request, c.layout);
            ASSERT_NE(back, nullptr);
            EXPECT_EQ(back->getDefaultMethod(), c.defaultMethod);
            EXPECT_EQ(back->getWaitForSubRequests(), c.waitForSubRequests);
            EXPECT_EQ(back->getLenientSubrequestCount(), c.lenient);
            EXPECT_EQ(back->getOpener() != nullptr, c.opener);
            EXPECT_EQ(back->getLabel(), c.label);
            EXPECT_EQ(back->getHeaders(), c.headers);
            EXPECT_EQ(back->getFormCharset(), c.charset);
            EXPECT_EQ(back->getExecutionMode(), c.mode);
            EXPECT_EQ(back->getPath(), L"/a b/é?") << "fields after the gates stay in step";
            EXPECT_EQ(back->getTargetFrame(), L"main");
            // A new request is active, so this also shows that the inactive flag came through in
            // each layout.
            EXPECT_FALSE(back->isActive());
        }
    }
}

// Schema 6 must give back the method that was stored. The table above uses POST throughout, so a
// loader that always answered POST would pass there; the GET pass here would catch it, and the
// POST pass catches one that keeps the default of a new request.
TEST(Request, OldPostDataDecidesTheDefaultMethod)
{
    TestDocument document;
    Request request(&document);
    for (const std::int32_t method : { Request::METHOD_GET, Request::METHOD_POST }) {
        request.setDefaultMethod(method);
        for (const ArchiveForm form : BOTH_FORMS) {
            SCOPED_TRACE(testing::Message() << formName(form) << " method " << method);
            const auto back = roundTrip<Request>(form, request, { CURRENT_VERSION, "Request", 6 });
            ASSERT_NE(back, nullptr);
            EXPECT_EQ(back->getDefaultMethod(), method);
            // The protocol has to come out whole as well, which shows that reading the method in
            // the old layout left the stream in step.
            EXPECT_EQ(back->getProtocol(), L"http");
        }
    }
}

} // namespace
