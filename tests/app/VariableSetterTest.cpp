// The variable setter in the program's document: fixed lists, matches in the page a browser
// holds, files and CSV files, and the expression built from a selection.
#include "app/items/variables/VariableSetter.h"

#include "app/items/checks/PageTextSearch.h"
#include "app/shell/DocumentFile.h"
#include "app/shell/OstrelDoc.h"
#include "base/GenericException.h"
#include "core/browser/BrowserElements.h"
#include "core/model/RegexUtils.h"
#include "core/model/Variable.h"
#include "core/model/VariableDataSource.h"
#include "core/model/VariableValueSet.h"
#include "tests/support/FakeBrowser.h"
#include "tests/support/TestSupport.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <map>

using namespace ostrel;

namespace {

// Runs variable setters inside a real document whose browser is a fake, then checks the page
// search that regex setters rely on. A setter test fills the page, a file or a list, adds a setter
// through this fixture, calls apply() and reads the result back in two ways: all values from the
// variable's data source, and the current value from the variable itself. The later tests work on
// page snapshots without a document and compare the cached or shortened search with the plain one,
// which must find the same.
struct SetterDocument {
    COstrelDoc doc;
    test::FakeBrowser browser;
    SetterDocument()
    {
        doc.file().onNewDocument();
        doc.setPrimaryBrowser(&browser);
    }
    // Builds a new snapshot on each call and does not alter the one before it, so a later call
    // stands for a newly loaded page.
    void showPage(const std::string& content)
    {
        browser.elements = std::make_shared<BrowserElements>(L"http://127.0.0.1/page");
        browser.elements->setContent(content);
    }
    // The document takes ownership of the item, and the reference is to the item in its tree. The
    // cast holds because the item handed over was made as a VariableSetter just above.
    VariableSetter& setter(std::int32_t type, const std::wstring& variable = L"v")
    {
        auto item = std::make_unique<VariableSetter>(&doc);
        item->setType(type);
        item->setVariableName(variable);
        return *static_cast<VariableSetter*>(doc.getRoot().addItem(std::move(item)));
    }
    // An unbound variable, a source without a set for the name and an empty set all give an empty
    // list; value() is needed to tell more.
    std::vector<std::wstring> values(const std::wstring& name)
    {
        std::vector<std::wstring> all;
        VariableDataSource* source = doc.getDataSourceForVariable(name);
        VariableValueSet* set = source ? source->getValueSet(name) : nullptr;
        for (std::size_t i = 0; set && i < set->getCount(); ++i)
            all.push_back((*set)[i]);
        return all;
    }
    // The marker separates an undefined variable from one whose value is empty.
    std::wstring value(const std::wstring& name)
    {
        const auto variable = doc.getVariable(name);
        return variable ? variable->getValue() : L"<none>";
    }
};

TEST(VariableSetter, FixedListsDropEmptyPiecesAndKeepBlanks)
{
    struct Case {
        std::wstring list;
        std::vector<std::wstring> values;
        std::wstring first;
    };
    // In ",a,,b," the commas cut five pieces, three of them empty, which leaves a and b. Blanks
    // are part of a piece, so " x" keeps its leading one.
    const Case cases[] = {
        { L"a,b,c", { L"a", L"b", L"c" }, L"a" },
        { L",a,,b,", { L"a", L"b" }, L"a" },
        { L" x, y", { L" x", L" y" }, L" x" },
        { L",,", {}, L"" },
        { L"", {}, L"" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(toUtf8(c.list));
        SetterDocument d;
        // The old value shows that a list without pieces still overwrites: the variable ends up
        // empty and does not stay at "old".
        d.doc.defineVariable(L"v", L"old");
        VariableSetter& setter = d.setter(VariableSetter::TYPE_FIXED);
        setter.setValueList(c.list);
        setter.apply();
        EXPECT_EQ(d.values(L"v"), c.values);
        EXPECT_EQ(d.value(L"v"), c.first);
    }
}

TEST(VariableSetter, RegexTakesTheGroupOrTheWholeMatchFromThePage)
{
    struct Case {
        std::wstring regex;
        std::vector<std::wstring> values;
    };
    const std::string page = R"re(<input name="token" value="t-1"><input name="token" value="t-2">)re";
    // In the second case the outer parentheses delimit the raw string, so the pattern is t-\d
    // without a group and the whole match is taken. The pattern .* must give the page once, with
    // no second, empty match at its end.
    const Case cases[] = {
        { LR"re(value="([^"]+)")re", { L"t-1", L"t-2" } },
        { LR"(t-\d)", { L"t-1", L"t-2" } },
        { L".*", { fromUtf8(page) } },
        { L"nothing here", {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(toUtf8(c.regex));
        SetterDocument d;
        d.showPage(page);
        VariableSetter& setter = d.setter(VariableSetter::TYPE_REGEX, L"token");
        setter.setRegex(c.regex);
        setter.apply();
        EXPECT_EQ(d.values(L"token"), c.values);
        // With no-overwrite left unset, a search that finds nothing still defines the variable,
        // with an empty value.
        EXPECT_EQ(d.value(L"token"), c.values.empty() ? L"" : c.values.front());
    }
}

// Without a match, "do not overwrite" keeps both the value and its source.
TEST(VariableSetter, NoOverwriteKeepsTheOldValuesWhenNothingMatches)
{
    SetterDocument d;
    d.showPage("<p>id=42</p>");
    VariableSetter& setter = d.setter(VariableSetter::TYPE_REGEX, L"id");
    setter.setRegex(L"id=(\\d+)");
    setter.setNoOverWrite(true);
    setter.apply();
    // Stops here if the first page gave no value, since the checks after the second page would
    // then say nothing about keeping one.
    ASSERT_EQ(d.value(L"id"), L"42");
    d.showPage("<p>gone</p>");
    setter.apply();
    EXPECT_EQ(d.value(L"id"), L"42");
    EXPECT_EQ(d.values(L"id"), std::vector<std::wstring> { L"42" });
}

// Each application binds the variable to a new source; the one it replaced is not kept.
TEST(VariableSetter, ApplyingAgainReplacesTheSourceItRegistered)
{
    SetterDocument d;
    d.showPage("<b>1</b>");
    VariableSetter& setter = d.setter(VariableSetter::TYPE_REGEX, L"n");
    setter.setRegex(L"<b>(\\d)</b>");
    // The digit changes on every round, so each apply() has to bind a fresh value; 49 replaced
    // sources would show in the count below if they stayed registered.
    for (int i = 0; i < 50; ++i) {
        d.showPage("<b>" + std::to_string(i % 10) + "</b>");
        setter.apply();
        ASSERT_EQ(d.value(L"n"), std::to_wstring(i % 10));
    }
    EXPECT_EQ(d.doc.dataSources().map().size(), 1u);
}

TEST(VariableSetter, SelectionExpressionsEscapeClassSyntaxAndMatchTheSelection)
{
    struct Case {
        std::wstring selection, regex;
    };
    // The class holds each kind of character once, while the count is the length of the trimmed
    // selection: "[:a:]" has two colons but one in the class, and the count is 5. The pieces stand
    // in string order with the backslash of an escape included, which is why 0-9 comes before \-
    // and \] before a-z.
    const Case cases[] = {
        { L"Ab1 2", L"[ 0-9A-Za-z]{5}" },
        { L"  ^a\t", L"[\\^a-z]{2}" },
        { L"a]b", L"[\\]a-z]{3}" },
        { L"x\\y", L"[\\\\a-z]{3}" },
        { L"1-2", L"[0-9\\-]{3}" },
        { L"[:a:]", L"[:\\[\\]a-z]{5}" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(toUtf8(c.selection));
        const std::wstring regex = VariableSetter::regexFromSelection(c.selection);
        EXPECT_EQ(regex, c.regex);
        // Trims the selection as the expression is expected to do: "  ^a\t" becomes "^a", hence
        // the count of 2.
        std::wstring trimmedSelection = c.selection;
        trimmedSelection.erase(0, trimmedSelection.find_first_not_of(L" \t"));
        trimmedSelection.erase(trimmedSelection.find_last_not_of(L" \t") + 1);
        std::vector<std::wstring> matches;
        // Neither angle bracket belongs to any of the classes, so the match has to begin and end
        // exactly with the selection.
        EXPECT_TRUE(MiscUtils::matchRegex(L"<" + trimmedSelection + L">", regex, matches));
        EXPECT_EQ(matches, std::vector<std::wstring> { trimmedSelection });
    }
    // A selection of blanks has nothing left after trimming, so no expression can be built and the
    // call throws.
    EXPECT_THROW(static_cast<void>(VariableSetter::regexFromSelection(L" \t ")), GenericException);
}

TEST(VariableSetter, CsvFilesDefineOneVariablePerColumnAndKeepFieldsUnchanged)
{
    test::TempDir dir;
    SetterDocument d;
    // The script itself is never written; its path only supplies the folder against which the CSV
    // name is resolved.
    d.doc.file().setPathName(fromUtf8(dir.file("script.ox").string()));
    // The text mixes the cases a reader must handle: a CRLF and plain line feeds, a quoted field
    // with commas and backslash-escaped quotes, a blank line that gives no row, and a row whose
    // last two fields are empty and must still count.
    const std::string text = "name,note,city\r\n"
                             "ann,\"says \\\"hi\\\", then, leaves\",Z\xC3\xBCrich\n"
                             "\n"
                             "bob,,\n";
    test::writeFileBytes(dir.file("people.csv"), text);
    d.doc.defineVariable(L"file", L"people.csv");
    VariableSetter& setter = d.setter(VariableSetter::TYPE_FILE, L"all");
    setter.setFileName(L"${file}"); // relative to the script's folder
    setter.setParseCSV(true);
    setter.apply();
    // The setter's own variable gets the whole file unparsed, with its line ends, besides the
    // variables made from the header.
    EXPECT_EQ(d.value(L"all"), fromUtf8(text));
    EXPECT_EQ(d.values(L"name"), (std::vector<std::wstring> { L"ann", L"bob" }));
    EXPECT_EQ(d.values(L"note"), (std::vector<std::wstring> { L"says \"hi\", then, leaves", L"" }));
    EXPECT_EQ(d.values(L"city"), (std::vector<std::wstring> { L"Z\u00fcrich", L"" }));
    EXPECT_EQ(d.value(L"name"), L"ann");
    EXPECT_EQ(d.value(L"city"), L"Z\u00fcrich");
    // A column variable records the id of the setter that loaded it.
    EXPECT_EQ(d.doc.getVariable(L"name")->getLoadedFromId(), setter.getId());

    // A field past the header's stops the item; the fields read before it stay.
    test::writeFileBytes(dir.file("people.csv"), "a,b\n1,2\n3,4,5\n");
    EXPECT_THROW(setter.apply(), GenericException);
    // The row 3,4,5 fails at its third field, when 3 and 4 are already added to their columns.
    EXPECT_EQ(d.values(L"a"), (std::vector<std::wstring> { L"1", L"3" }));
    EXPECT_EQ(d.values(L"b"), (std::vector<std::wstring> { L"2", L"4" }));
}

TEST(VariableSetter, AMissingFileLeavesTheVariableAlone)
{
    SetterDocument d;
    d.doc.defineVariable(L"v", L"kept");
    VariableSetter& setter = d.setter(VariableSetter::TYPE_FILE);
    setter.setFileName(L"/nonexistent/values.txt");
    // Unlike a CSV row with too many fields, a file that cannot be opened does not throw.
    setter.apply();
    EXPECT_EQ(d.value(L"v"), L"kept");
}

// A page of live documents: the top one and frames, each answering its body markup.
class FramedBrowser : public test::FakeBrowser {
public:
    std::map<std::string, std::string> bodies; // frame id -> body markup
    // The first frame added becomes the top document, with an empty parent id; each later one gets
    // that first frame as its parent. The top document must therefore be added first.
    void addFrame(const std::string& id, const std::wstring& name, const std::string& body)
    {
        frames.push_back({ FrameId { id }, frames.empty() ? FrameId {} : frames.front().id, name, L"" });
        bodies[id] = body;
    }
    // The script text is ignored. The answer is JSON, as a quoted and escaped string for a known
    // frame and null for an unknown one.
    std::string evaluate(const FrameId& frame, const std::wstring&) override
    {
        const auto found = bodies.find(frame.value);
        return found == bodies.end() ? "null" : nlohmann::json(found->second).dump();
    }
};

// The live markup is searched in the frames of the target name only, all of them; without a
// name in the top document and every frame.
TEST(VariableSetter, LiveBodiesAreSearchedInTheTargetFrameOnly)
{
    struct Case {
        std::wstring targetFrame;
        std::vector<std::wstring> values;
    };
    const Case cases[] = {
        { L"", { L"top", L"menu", L"main-1", L"main-2" } },
        { L"main", { L"main-1", L"main-2" } },
        { L"menu", { L"menu" } },
        { L"Main", {} }, // names compare exactly
        { L"nowhere", {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(toUtf8(c.targetFrame));
        SetterDocument d;
        FramedBrowser browser;
        // The id "top" is only a label; this frame is the top document because it is added first.
        // Two frames share the name main, so a search that stopped at the first would lose main-2.
        browser.addFrame("top", L"", "<i>top</i>");
        browser.addFrame("f1", L"menu", "<i>menu</i>");
        browser.addFrame("f2", L"main", "<i>main-1</i>");
        browser.addFrame("f3", L"main", "<i>main-2</i>");
        // Takes the place of the fixture's own fake browser, which has no frames to answer for.
        d.doc.setPrimaryBrowser(&browser);
        VariableSetter& setter = d.setter(VariableSetter::TYPE_REGEX, L"where");
        setter.setSourceType(VariableSetter::SOURCE_RUNTIME_BODY);
        setter.setRegex(L"<i>([^<]+)</i>");
        setter.setTargetFrame(c.targetFrame);
        setter.apply();
        EXPECT_EQ(d.values(L"where"), c.values);
    }
}

} // namespace

// A pass of automatic variables searches one page with many patterns: each document of the
// snapshot is decoded once and every search finds what an uncached one finds.
TEST(DecodedTexts, DecodeEachDocumentOnceAndMatchLikeTheUncachedSearch)
{
    auto page = std::make_shared<BrowserElements>(L"http://127.0.0.1/page");
    page->setContent("id=1 caf\xc3\xa9=2"); // UTF-8
    auto frame = std::make_unique<BrowserElements>(L"http://127.0.0.1/frame");
    frame->setFrameName(L"f");
    frame->setContent("id=3 caf\xe9=4"); // the 8-bit code page
    page->addChildFrame(std::move(frame));
    // The frame pointer was moved into the page and is empty now, so the child is reached through
    // its parent.
    const BrowserElements& child = *page->getChildren().front();

    pagesearch::DecodedTexts texts;
    const std::wstring& top = texts.of(*page);
    // Comparing addresses, not texts, is what shows that the same stored string is returned.
    EXPECT_EQ(&texts.of(*page), &top); // kept, not decoded again
    EXPECT_EQ(top, pagesearch::nodeText(*page));
    EXPECT_EQ(texts.of(child), pagesearch::nodeText(child));
    EXPECT_NE(&texts.of(child), &top);

    // The second pattern can match in both documents only if each is decoded in its own encoding.
    // The last one has an unclosed group: both searches must come through it without throwing and
    // with equal results.
    for (const std::wstring pattern : { L"id=(\\d)", L"caf\u00e9=(\\d)", L".*", L"id=(" }) {
        SCOPED_TRACE(toUtf8(pattern));
        std::vector<std::wstring> cached;
        std::vector<std::wstring> uncached;
        pagesearch::matchRegexRecursive(*page, pattern, cached, &texts);
        pagesearch::matchRegexRecursive(*page, pattern, uncached);
        EXPECT_EQ(cached, uncached);
    }
}

// Each frame's bytes count up to its first zero byte, wherever the literal lies against it.
TEST(PageTextSearch, MayHoldSeesTheBytesBeforeEachFramesFirstZero)
{
    using namespace std::string_literals;
    // The literals with the s suffix keep their zero bytes; without it a string would end at the
    // first one. A literal split by the zero is not found, since the bytes after it do not count.
    // An empty literal is held by any page, and a literal with a zero inside by none, because the
    // bytes searched stop before the first zero.
    const struct {
        std::string top;
        std::string frame;
        std::string literal;
        bool mayHold;
    } cases[] = {
        { "a;jsessionid=1", "", ";jsessionid=", true },
        { "a\0;jsessionid=1"s, "", ";jsessionid=", false },
        { ";jsessionid=\0;jsessionid="s, "", ";jsessionid=", true },
        { "a;jsession\0id=;jsessionid="s, "", ";jsessionid=", false },
        { "nothing", "b;jsessionid=2", ";jsessionid=", true },
        { "nothing", "\0;jsessionid=2"s, ";jsessionid=", false },
        { "nothing", "", "", true },
        { "xa\0b"s, "", "a\0b"s, false },
        { "a\0bxa\0b"s, "", "a\0b"s, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.top + " / " + c.frame + " / " + c.literal);
        BrowserElements page(L"http://127.0.0.1/page");
        page.setContent(c.top);
        auto frame = std::make_unique<BrowserElements>(L"http://127.0.0.1/frame");
        frame->setContent(c.frame);
        page.addChildFrame(std::move(frame));
        EXPECT_EQ(pagesearch::mayHoldRecursive(page, c.literal), c.mayHold);
    }
}

// A page is searched only when its bytes hold the literal every match starts with: what it finds
// must stay what the search of the decoded text finds, in either decoding and past a zero byte.
TEST(PageTextSearch, SkipsOnlyPagesThatCannotMatch)
{
    // The third page needs its length given, or the string would end at the zero byte: 21 bytes
    // before it, the zero, and 20 after it make 42.
    const std::string pages[] = {
        "<a href=\"x;jsessionid=A1\">caf\xc3\xa9;jsessionid=B2</a>", // UTF-8
        "caf\xe9 ;jsessionid=C3 \x80;jsessionid=D4", // the 8-bit code page
        std::string("before ;jsessionid=E5\0after ;jsessionid=F6", 42), // past a zero byte is unread
        "no session here",
    };
    // These cover the ways a pattern can begin: with a plain literal, with a letter whose bytes
    // depend on the encoding, with a class that gives no literal at all, and with text that stands
    // only past a zero byte. The last pattern is invalid.
    const std::wstring patterns[] = { L";jsessionid=([-_0-9A-Za-z]*)", L"caf\u00e9;jsessionid=(\\w+)",
        L"\u00e9 ;(\\w+)", L"after ;jsessionid=(\\w+)", L"[a-z]+=(\\w+)", L"id=(" };
    for (const std::string& content : pages) {
        BrowserElements page(L"http://127.0.0.1/page");
        page.setContent(content);
        for (const std::wstring& pattern : patterns) {
            SCOPED_TRACE(content + " / " + toUtf8(pattern));
            std::vector<std::wstring> searched;
            pagesearch::matchRegex(page, pattern, searched);
            std::vector<std::wstring> direct;
            try {
                // This is the reference search, over the decoded text with no look at the bytes
                // first. It throws on an invalid pattern, where the page search leaves its list
                // empty, so the exception is swallowed and both lists are compared as they are.
                static_cast<void>(MiscUtils::matchRegex(pagesearch::nodeText(page), pattern, direct));
            } catch (const GenericException&) {
                // an invalid pattern finds nothing either way
            }
            EXPECT_EQ(searched, direct);
        }
    }
}
