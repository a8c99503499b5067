// The rules of the page's "ostrel" property: which origins the preference allows, and which calls
// a page may make.
#include "core/browser/PageAutomation.h"

#include "base/Text.h"

#include <gtest/gtest.h>

using namespace ostrel;

// Follows an origin through its uses: normalize gives one text a canonical form or refuses it, the
// list's constructor sorts entries into accepted and rejected, and allows answers for a single
// origin.
TEST(PageAutomation, OriginsAreComparedExactlyAfterNormalising)
{
    // An empty optional means the text must be refused. For ports, 443 is dropped under https and
    // 80 under http, 80 is kept under https, and 0, 65536 or a bare colon refuses the whole
    // origin.
    const struct {
        const char* text;
        std::optional<std::string> normalized;
    } cases[] = {
        { "https://example.org", "https://example.org" },
        { "HTTPS://Example.ORG:443/", "https://example.org" }, // case and default port
        { "http://127.0.0.1:8080", "http://127.0.0.1:8080" },
        { "http://localhost:80", "http://localhost" },
        { "https://example.org:80", "https://example.org:80" }, // not the scheme's default
        { "http://[::1]:9000", "http://[::1]:9000" },
        { "https://example.org/path", std::nullopt }, // an origin has no path
        { "https://user@example.org", std::nullopt },
        { "https://example.org?q", std::nullopt },
        { "https://example.org:0", std::nullopt },
        { "https://example.org:65536", std::nullopt },
        { "https://example.org:", std::nullopt },
        { "ftp://example.org", std::nullopt },
        { "file:///etc", std::nullopt },
        { "example.org", std::nullopt },
        { "null", std::nullopt },
        { "", std::nullopt },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(OriginAllowList::normalize(c.text), c.normalized);
    }

    // Spaces, a comma and a semicolon separate the entries here, and a run of separators yields no
    // empty entry. Accepted entries are stored normalised, so Example.org becomes example.org and
    // the slash after 8080 goes; rejected ones keep their text and order.
    const OriginAllowList list(L"https://Example.org  http://127.0.0.1:8080/,bad/entry; http://example.org/x");
    EXPECT_EQ(list.origins(), (std::set<std::string> { "https://example.org", "http://127.0.0.1:8080" }));
    EXPECT_EQ(list.rejected(), (std::vector<std::string> { "bad/entry", "http://example.org/x" }));
    const struct {
        const char* origin;
        bool allowed;
    } origins[] = {
        { "https://example.org", true },
        { "https://example.org:443", true },
        { "http://example.org", false }, // another scheme
        { "https://www.example.org", false }, // no subdomains
        { "https://example.org.evil.test", false },
        { "http://127.0.0.1:8081", false }, // another port
        { "http://localhost:8080", false }, // another host name for the same address
        { "null", false },
    };
    for (const auto& c : origins) {
        SCOPED_TRACE(c.origin);
        EXPECT_EQ(list.allows(c.origin), c.allowed);
    }
    // A list built from no text is closed: it refuses even a well-formed origin.
    EXPECT_TRUE(OriginAllowList().origins().empty());
    EXPECT_FALSE(OriginAllowList().allows("https://example.org"));
    // A web host whose name merely starts with qrc must not pass for the program's own origin.
    EXPECT_TRUE(OriginAllowList::isProgramOrigin("qrc://"));
    EXPECT_FALSE(OriginAllowList::isProgramOrigin("https://qrc.example"));
}

// A payload is a JSON array of a call id, a method name and the arguments. parseCall answers with
// an empty optional, not an exception, when the id, name, argument count or a type is wrong, or
// when the text is not JSON.
TEST(PageAutomation, OnlyTheCallsTheProgramServesWithTheirTypesAreRead)
{
    using M = AutomationCall::Method;
    // texts holds the string arguments in order and status the integer one: "result" with "check",
    // -1, "out" gives the texts check and out and status -1. Calls without a number expect status
    // 0. In the two long payloads the raw literal stops just after the text's opening quote, so
    // the joined pieces form one JSON string: MAX_TEXT_BYTES letters pass, one more is refused.
    const struct {
        std::string payload;
        std::optional<M> method;
        std::vector<std::wstring> texts;
        long status;
    } cases[] = {
        { R"([1,"getVariable","user"])", M::GetVariable, { L"user" }, 0 },
        { R"([2,"setVariable","user","x\u00e9"])", M::SetVariable, { L"user", L"x\u00e9" }, 0 },
        { R"([3,"result","check",-1,"out"])", M::Result, { L"check", L"out" }, -1 },
        { R"([4,"info","hello"])", M::Info, { L"hello" }, 0 },
        { R"([5,"save","ReportWriter","/tmp/x",""])", std::nullopt, {}, 0 }, // not served
        { R"([6,"quit"])", std::nullopt, {}, 0 },
        { R"([7,"getVariable"])", std::nullopt, {}, 0 }, // too few
        { R"([8,"getVariable","a","b"])", std::nullopt, {}, 0 }, // too many
        { R"([9,"getVariable",42])", std::nullopt, {}, 0 }, // wrong type
        { R"([10,"result","check","0","out"])", std::nullopt, {}, 0 },
        { R"([11,"result","check",4294967296,"out"])", std::nullopt, {}, 0 }, // past 32 bits
        { R"([-1,"info","x"])", std::nullopt, {}, 0 },
        { R"(["1","info","x"])", std::nullopt, {}, 0 },
        { R"({"id":1,"method":"info"})", std::nullopt, {}, 0 },
        { R"([1,"info",["x"]])", std::nullopt, {}, 0 },
        { std::string(100000, '['), std::nullopt, {}, 0 }, // deep nesting never reaches the parser
        { R"([1,"info",")" + std::string(PageAutomation::MAX_TEXT_BYTES + 1, 'a') + "\"]", std::nullopt, {}, 0 },
        { R"([1,"info",")" + std::string(PageAutomation::MAX_TEXT_BYTES, 'a') + "\"]", M::Info,
            { std::wstring(PageAutomation::MAX_TEXT_BYTES, L'a') }, 0 },
        { "not json", std::nullopt, {}, 0 },
        // The program's own calls: a summary names its item by a non-negative 32-bit id.
        { R"([12,"openFile2","/tmp/a.ox"])", M::OpenFile, { L"/tmp/a.ox" }, 0 },
        { R"([13,"openFile2"])", std::nullopt, {}, 0 },
        { R"([14,"play"])", M::Play, {}, 0 },
        { R"([15,"play","x"])", std::nullopt, {}, 0 },
        { R"([16,"playAll"])", M::PlayAll, {}, 0 },
        { R"([17,"isPlaying"])", M::IsPlaying, {}, 0 },
        { R"([18,"summary",7,"played"])", M::Summary, { L"played" }, 7 },
        { R"([19,"summary","7","played"])", std::nullopt, {}, 0 },
        { R"([20,"summary",-7,"played"])", std::nullopt, {}, 0 },
        { R"([21,"summary",4294967296,"played"])", std::nullopt, {}, 0 },
        { R"([22,"eval","${a}"])", M::Eval, { L"${a}" }, 0 },
        { R"([23,"eval",1])", std::nullopt, {}, 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.payload.substr(0, 80));
        const auto call = PageAutomation::parseCall(c.payload);
        // An ASSERT, because the lines below dereference both optionals; a mismatch ends the test
        // before an empty one is read.
        ASSERT_EQ(call.has_value(), c.method.has_value());
        if (!call)
            continue;
        EXPECT_EQ(call->method, *c.method);
        EXPECT_EQ(call->texts, c.texts);
        EXPECT_EQ(call->status, c.status);
    }
    // Brackets inside a text are text.
    ASSERT_TRUE(PageAutomation::parseCall(R"([1,"info","[[[{{{"])").has_value());
}

TEST(PageAutomation, TheCallsAServerOffersAreReadByNameWithPlainArguments)
{
    // getVariable is offered here as well, which lets the last case show that offering does not
    // loosen a built-in call's types: 42 is refused, though seek may take the number 3.
    const PageCalls offered { { "save", "seek", "sleep", "getVariable" }, { "current" } };
    // The expected arguments are the payload's array without id and name, as compact JSON:
    // [5,"current",true,null] leaves [true,null], and a call without arguments leaves [], not an
    // empty text.
    const struct {
        std::string payload;
        std::optional<std::string> name; // none: refused
        std::string arguments;
    } cases[] = {
        { R"([1,"save","ReportWriter","/tmp/x",""])", "save", R"(["ReportWriter","/tmp/x",""])" },
        { R"([2,"seek",3])", "seek", "[3]" },
        { R"([3,"sleep",2.5])", "sleep", "[2.5]" },
        { R"([4,"current"])", "current", "[]" },
        { R"([5,"current",true,null])", "current", "[true,null]" },
        { R"([6,"quit"])", std::nullopt, "" }, // not offered
        { R"([7,"seek",[1]])", std::nullopt, "" }, // no nesting
        { R"([8,"save",{"a":1}])", std::nullopt, "" },
        { R"([9,"save",")" + std::string(PageAutomation::MAX_TEXT_BYTES + 1, 'a') + "\"]", std::nullopt, "" },
        // A call every server reads keeps its own types, offered or not.
        { R"([10,"getVariable",42])", std::nullopt, "" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.payload.substr(0, 80));
        const auto call = PageAutomation::parseCall(c.payload, offered);
        ASSERT_EQ(call.has_value(), c.name.has_value());
        if (!call)
            continue;
        // Offered calls share the method Other, so name is what tells them apart. They count as
        // questions from either group: save stands in the first, current in the second.
        EXPECT_EQ(call->method, AutomationCall::Method::Other);
        EXPECT_EQ(call->name, *c.name);
        EXPECT_EQ(call->arguments, c.arguments);
        EXPECT_TRUE(call->isQuestion());
    }
    // The property's script offers them; a name that is no call name is left out.
    const std::wstring script = PageAutomation::script({ { "save", "bad'name" }, { "current" } });
    // Names stand in the script as single-quoted literals, which a quote inside a name would end
    // early. Searching for bad shows that such a name is dropped whole, not escaped or cut.
    EXPECT_NE(script.find(L"'save'"), std::wstring::npos);
    EXPECT_NE(script.find(L"'current'"), std::wstring::npos);
    EXPECT_EQ(script.find(L"bad"), std::wstring::npos);
}
