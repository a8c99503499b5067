/*
 * Fixes the text the XML archive writes, byte for byte, and how forgiving it is when reading. Most
 * tests write through a callback into memory or read a short document typed by hand, and compare
 * bytes, values or the cause of the ArchiveException. Reading goes forward only: fields are asked
 * for in their stored order, an absent one gets a default, and elements nobody asks for are
 * skipped. Objects are found by the class name in their element, whose version becomes the schema
 * they see. The closing tests cover broken documents and buffers much smaller than the data.
 */
#include "ArchiveTestClasses.h"

#include "core/archive/CXMLArchive.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

using namespace ostrel;
using namespace ostrel::test;

namespace {

// The variable's own properties in their storing order, as the document's variables list
// writes them (its data source id sits among them and is 0 here).
class ExampleXmlVariable : public Persistent {
    OSTREL_DECLARE_SERIAL(ExampleXmlVariable)
public:
    // Both branches must name the fields in the same order, since the reader does not go back to
    // an element it has passed.
    void Serialize(CXArchive& ar) override
    {
        if (ar.isStoring()) {
            ar.out(L"name", m_name).out(L"value", m_value).out(L"dataSourceId", m_dataSourceId);
            ar.out(L"obfuscate", m_obfuscate).out(L"autoLink", m_autoLink).out(L"isAutoVariable", m_isAuto);
            ar.out(L"autoVariableExpression", m_expression).out(L"saveValues", m_saveValues);
        } else {
            ar.in(L"name", m_name).in(L"value", m_value).in(L"dataSourceId", m_dataSourceId);
            ar.in(L"obfuscate", m_obfuscate).in(L"autoLink", m_autoLink).in(L"isAutoVariable", m_isAuto);
            ar.in(L"autoVariableExpression", m_expression).in(L"saveValues", m_saveValues);
        }
    }
    // The start values are the opposite of what the example file should give, so a field that
    // loading leaves untouched is noticed.
    std::wstring m_name, m_value, m_expression = L"unset";
    std::int32_t m_dataSourceId = -1;
    bool m_obfuscate = true, m_autoLink = true, m_isAuto = true, m_saveValues = false;
};
OSTREL_IMPLEMENT_SERIAL(ExampleXmlVariable, "ExampleXmlVariable", 1)

std::string text(const std::vector<std::uint8_t>& bytes) { return { bytes.begin(), bytes.end() }; }
std::vector<std::uint8_t> bytesOf(std::string_view s) { return { s.begin(), s.end() }; }
std::vector<std::uint8_t> storeXml(const std::function<void(CXArchive&)>& write) { return store<CXMLArchive>(write); }
void loadXml(std::string_view document, const std::function<void(CXArchive&)>& read)
{
    load<CXMLArchive>(bytesOf(document), read);
}
// Runs the read and returns the cause of its failure, with the message if the caller wants it. If
// nothing is thrown, it records a test failure and returns none, so the remaining cases still run.
ArchiveException::Cause xmlFailureOf(
    std::string_view document, const std::function<void(CXArchive&)>& read, std::wstring* message = nullptr)
{
    try {
        loadXml(document, read);
    } catch (const ArchiveException& e) {
        if (message)
            *message = e.getMessage();
        return e.getCause();
    }
    ADD_FAILURE() << "no ArchiveException";
    return ArchiveException::none;
}

} // namespace

TEST(XmlArchive, WorkedExampleIsByteExactAndReadsBack)
{
    const std::string expected = readFileBytes(fixturesDir() / "archive" / "variables.ox");
    ExampleXmlVariable variable;
    variable.m_name = L"user";
    variable.m_value = L"bob";
    // Has to be emptied by hand because the member starts as "unset"; an empty string is still
    // written, as an empty element.
    variable.m_expression.clear();
    variable.m_dataSourceId = 0;
    variable.m_obfuscate = variable.m_autoLink = variable.m_isAuto = false;
    variable.m_saveValues = true;
    // Builds by hand the group that SerializeVariables writes, and compares with the same fixture
    // as its test. Serialize is called directly, because writing the object through the archive
    // would wrap it in an element with its class name.
    const auto bytes = storeXml([&](CXArchive& ar) {
        ar.out(CXArchive::Header { 1, 2, 3 });
        ar.nest(L"Variables");
        ar.out(L"count", std::int32_t { 1 });
        variable.Serialize(ar);
        ar.unnest();
        ar.tail();
    });
    EXPECT_EQ(text(bytes), expected);

    loadXml(expected, [](CXArchive& ar) {
        CXArchive::Header header;
        ar.in(header);
        EXPECT_EQ(header.major, 1);
        EXPECT_EQ(header.minor, 2);
        EXPECT_EQ(header.patch, 3);
        // Stops the lambda if the group is missing; the fields would otherwise be looked for at
        // the wrong level.
        ASSERT_TRUE(ar.nest(L"Variables"));
        std::int32_t count = 0;
        ar.in(L"count", count);
        EXPECT_EQ(count, 1);
        ExampleXmlVariable back;
        back.Serialize(ar);
        ar.unnest();
        EXPECT_EQ(back.m_name, L"user");
        EXPECT_EQ(back.m_value, L"bob");
        EXPECT_EQ(back.m_dataSourceId, 0); // absent element reads as 0
        EXPECT_FALSE(back.m_obfuscate);
        EXPECT_FALSE(back.m_isAuto);
        EXPECT_EQ(back.m_expression, L"");
        EXPECT_TRUE(back.m_saveValues);
    });
}

TEST(XmlArchive, ValuesAreWrittenInTheirTextForms)
{
    struct Case {
        const char* what;
        std::function<void(CXArchive&)> write;
        std::string text;
    };
    // Integers that are zero leave no element at all, which works because an absent one reads as
    // 0. False and the empty string are written out. Doubles are rounded to a whole number, so
    // 12.7 becomes 13. A raw 16-bit value has no tag: 0x4241 is stored low byte first, as 0x41
    // 0x42, which is "AB".
    const Case cases[] = {
        { "zero int", [](CXArchive& ar) { ar.out(L"i", std::int32_t { 0 }); }, "" },
        { "negative short", [](CXArchive& ar) { ar.out(L"s", std::int16_t { -5 }); }, "<s>-5</s>\n" },
        { "unsigned", [](CXArchive& ar) { ar.out(L"u", std::uint32_t { 4000000000u }); }, "<u>4000000000</u>\n" },
        { "zero byte", [](CXArchive& ar) { ar.out(L"b", std::uint8_t { 0 }); }, "" },
        { "bools", [](CXArchive& ar) { ar.out(L"t", true).out(L"f", false); }, "<t>true</t>\n<f>false</f>\n" },
        { "double loses its fraction", [](CXArchive& ar) { ar.out(L"d", 12.7); }, "<d>13</d>\n" },
        { "empty string", [](CXArchive& ar) { ar.out(L"e", L""); }, "<e/>\n" },
        { "entities", [](CXArchive& ar) { ar.out(L"x", L"\"&'<>"); }, "<x>&quot;&amp;&apos;&lt;&gt;</x>\n" },
        { "control characters",
            [](CXArchive& ar) {
                // The literal is split because b and c are hexadecimal digits and would become
                // part of the escape before them. Other control characters turn into blanks, while
                // tab, carriage return and line feed stay.
                ar.out(L"c",
                    std::wstring(L"a\x01"
                                 L"b\x1F"
                                 L"c\t\r\n"));
            },
            "<c>a b c\t\r\n</c>\n" },
        { "blanks kept", [](CXArchive& ar) { ar.out(L"k", L"  x  "); }, "<k>  x  </k>\n" },
        { "utf-8", [](CXArchive& ar) { ar.out(L"w", L"\u00E9\u20AC\U0001F600"); },
            "<w>\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80</w>\n" },
        { "time in UTC", [](CXArchive& ar) { ar.out(L"t", CTime { 1751371200 }); }, "<t>2025-07-01 12:00:00</t>\n" },
        { "file time", [](CXArchive& ar) { ar.out(L"f", CFileTime { 133958448001230000ULL }); },
            "<f>2025-7-1 12:0:0.123</f>\n" },
        { "bytes without a line end", [](CXArchive& ar) { ar.outBytes(L"b", "foo", 3); }, "<b>Zm9v</b>" },
        { "list of two",
            [](CXArchive& ar) {
                // Each value of a list is followed by an extra empty line. Stored files contain
                // it, so it belongs to the expected text.
                ar.out(L"l", std::vector<std::wstring> { L"a", L"b" });
            },
            "<l>\n<count>2</count>\n<value>a</value>\n\n<value>b</value>\n\n</l>\n" },
        { "null object", [](CXArchive& ar) { ar.out(static_cast<Persistent*>(nullptr)); }, "<Object>null</Object>\n" },
        { "raw 16-bit value", [](CXArchive& ar) { ar.out(L"r", std::uint16_t { 0x4241 }); }, "AB" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(text(storeXml(c.write)), c.text);
    }
    // Inside the document, lines carry the indentation of their depth.
    ArchiveValue value(L"n", 2);
    // The count stands one tab shallower than the values beside it, and the text must match even
    // there. The three parts of the header become a single number: 0, 0, 1 is written as 1.
    EXPECT_EQ(text(storeXml([&](CXArchive& ar) {
        ar.out(CXArchive::Header { 0, 0, 1 });
        ar.out(&value);
        ar.out(L"l", std::vector<std::wstring> { L"a" });
        ar.tail();
    })),
        "<?xml version='1.0' encoding='UTF-8'?>\n<WebScript v='1'>\n"
        "\t<ArchiveValue v='1'>\n\t\t<name>n</name>\n\t\t<number>2</number>\n\t</ArchiveValue>\n"
        "\t<l>\n\t<count>1</count>\n\t\t<value>a</value>\n\n\t</l>\n</WebScript>");
}

TEST(XmlArchive, ReaderToleratesWhatTheWriterLeavesOutAndKeepsTextExactly)
{
    loadXml("<s>  a\r\nb  </s>\n<e/>\n<n/>\n<i> 42 </i>\n<u>-1</u>\n<bad>x1</bad>\n<t>True</t>\n<d>12.7</d>\n"
            "<x>&quot;&amp;&apos;&lt;&gt;</x>\n<w>\xC3\xA9\xED\xB0\x80</w>\n<short>70000</short>\n</WebScript>",
        [](CXArchive& ar) {
            // Most variables start with something other than the expected result, such as 9 for
            // the missing one, so the checks show that the reader really set them.
            std::wstring s, e = L"old", x, w;
            std::int32_t n = 5, i = 0, bad = 7, missing = 9;
            std::uint32_t u = 0;
            bool t = true;
            double d = 0;
            std::int16_t sh = 0;
            ar.in(L"s", s).in(L"e", e).in(L"n", n).in(L"i", i).in(L"u", u).in(L"bad", bad).in(L"t", t);
            ar.in(L"d", d).in(L"x", x).in(L"w", w).in(L"short", sh).in(L"missing", missing);
            EXPECT_EQ(s, L"  a\r\nb  "); // white space and CR kept
            EXPECT_EQ(e, L""); // empty element
            EXPECT_EQ(n, 0); // empty element as a number
            EXPECT_EQ(i, 42); // integers are trimmed
            EXPECT_EQ(u, 0xFFFFFFFFu); // "%u" of -1
            EXPECT_EQ(bad, 0); // unparsable integer
            EXPECT_FALSE(t); // only "true" is true
            EXPECT_EQ(d, 12.7);
            EXPECT_EQ(x, L"\"&'<>");
            // The three bytes ED B0 80 encode U+DC00, half of a surrogate pair. Strict UTF-8
            // forbids it, but the reader keeps it so that such text is not lost.
            EXPECT_EQ(w, (std::wstring { L'\u00E9', static_cast<wchar_t>(0xDC00) })); // lone surrogate kept
            // 70000 does not fit into 16 bits; the upper part is dropped, which leaves 4464.
            EXPECT_EQ(sh, std::int16_t(70000 - 65536)); // cut to 16 bits
            EXPECT_EQ(missing, 0); // absent
        });
    // With no tag left at all, an absent value is the end of the data.
    EXPECT_EQ(xmlFailureOf("<a>1</a>\n",
                  [](CXArchive& ar) {
                      std::int32_t a = 0, b = 0;
                      // Above, the closing WebScript tag still followed when the missing value was
                      // asked for, so it read as 0. Here nothing follows a, and the same request
                      // fails.
                      ar.in(L"a", a).in(L"b", b);
                  }),
        ArchiveException::endOfFile);
}

TEST(XmlArchive, RoundTripKeepsLoneSurrogatesAndRawBinaryValues)
{
    // The raw values are read where the scanner stands: right behind the previous value, which
    // for an element is before its line end. So they round-trip only in sequence, as here.
    const std::wstring lone = { static_cast<wchar_t>(0xD800), L'&', static_cast<wchar_t>(0xDC00) };
    const auto bytes = storeXml([&](CXArchive& ar) {
        ar.out(L"w", wchar_t { 0x263A }).out(L"f", 1.5f).out(L"q", std::int64_t { -2 });
        // The string joins two unpaired surrogates with an ampersand, so escaping and the encoding
        // of odd characters are tested together. The bytes include a zero, which must not end them
        // early.
        ar.out(L"s", lone).out(L"bytes", std::vector<std::uint8_t> { 0, 1, 2, 255 });
    });
    // Two bytes for the character, four for the float and eight for the integer make 14, each low
    // byte first and without tags. The length is given because the text contains zero bytes.
    EXPECT_EQ(text(bytes).substr(0, 14), std::string("\x3A\x26\0\0\xC0\x3F\xFE\xFF\xFF\xFF\xFF\xFF\xFF\xFF", 14));
    load<CXMLArchive>(bytes, [&](CXArchive& ar) {
        std::wstring s;
        wchar_t w = 0;
        float f = 0;
        std::int64_t q = 0;
        std::vector<std::uint8_t> b = { 9 };
        ar.in(L"w", w).in(L"f", f).in(L"q", q).in(L"s", s).in(L"bytes", b);
        EXPECT_EQ(s, lone);
        EXPECT_EQ(w, wchar_t { 0x263A });
        EXPECT_EQ(f, 1.5f);
        EXPECT_EQ(q, -2);
        EXPECT_EQ(b, (std::vector<std::uint8_t> { 9, 0, 1, 2, 255 })); // appended
    });
}

// Times are written in UTC. Berlin is one hour ahead in January and two in July, so a reader that
// took the text for local time would be off by 3600 or 7200 seconds, and a fixed correction would
// fail in one of the seasons.
TEST(XmlArchive, TimesReadBackAsWrittenInEveryTimeZoneAndSeason)
{
    const char* const saved = std::getenv("TZ");
    // Copied before the variable is changed, as setenv may invalidate the pointer from getenv.
    // Later the pointer is only compared with null.
    const std::string savedTz = saved ? saved : "";
    setenv("TZ", "Europe/Berlin", 1);
    // Makes the C library take over the changed zone; it is needed again after restoring.
    tzset();
    for (const std::int64_t seconds :
        { std::int64_t { 1736942400 } /* January */, std::int64_t { 1752580800 } /* July */ }) {
        SCOPED_TRACE(seconds);
        const auto bytes = storeXml([&](CXArchive& ar) { ar.out(L"t", CTime { seconds }); });
        load<CXMLArchive>(bytes, [&](CXArchive& ar) {
            CTime back;
            ar.in(L"t", back);
            EXPECT_EQ(back.seconds, seconds);
        });
    }
    // An unset variable is not the same as an empty one, so it is removed again if it was not
    // there. Other tests in this process then see the zone they started with.
    if (saved)
        setenv("TZ", savedTz.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
    loadXml("<t>not a time</t><f>2025-7-1 12:0:0</f><g>2025-7-1 12:0:0.5</g>", [](CXArchive& ar) {
        CTime t { 77 };
        CFileTime f, g;
        ar.in(L"t", t).in(L"f", f).in(L"g", g);
        EXPECT_EQ(t.seconds, 77); // unparsable: unchanged
        EXPECT_EQ(f.ticks, 133958448000000000ULL);
        // The part behind the point is a count of milliseconds, not a decimal fraction: ".5" adds
        // 50000 ticks of 100 nanoseconds, which is 5 ms and not half a second. The writer's ".123"
        // fits this reading.
        EXPECT_EQ(g.ticks, 133958448000050000ULL);
    });
    // File times are stricter than the other values: a date without a time fails, and so does an
    // absent element, where a CTime that cannot be parsed just stays as it was.
    for (const char* bad : { "<f>2025-7-1</f>", "<other/>" }) {
        SCOPED_TRACE(bad);
        try {
            loadXml(bad, [](CXArchive& ar) {
                CFileTime f;
                ar.in(L"f", f);
            });
            FAIL() << "read a bad time stamp";
        } catch (const ArchiveException& e) {
            EXPECT_EQ(e.getCause(), ArchiveException::generic);
            // The text of this error is carried in the exception's file name.
            EXPECT_EQ(e.getFileName(), L"Bad format for time stamp");
        }
    }
}

TEST(XmlArchive, DeclarationIsReadAsExactlyThirtyEightBytes)
{
    // 20000 stands for major version 2. The failing documents throw inside ar.in, so their other
    // version number never reaches the check.
    const auto readHeader = [](CXArchive& ar) {
        CXArchive::Header h;
        ar.in(h);
        EXPECT_EQ(h.major, 2);
    };
    // Letter case and the kind of quotes may differ.
    loadXml("<?XML version=\"1.0\" encoding=\"utf-8\"?>\n<WebScript v=\"20000\">\n</WebScript>", readHeader);
    // A shorter declaration reads when white space fills the 38 bytes.
    loadXml("<?xml version='1.0' encoding='UTF-8'?> \n<WebScript v='20000'>", readHeader);
    struct Case {
        const char* what;
        std::string document;
        ArchiveException::Cause cause;
        std::wstring message;
    };
    // The usual declaration has exactly 38 bytes. The second blank in the longer one makes 39, so
    // its final bracket is left over and is met where the root tag should begin. A byte-order mark
    // pushes the declaration away from the start in the same way and is refused.
    const Case cases[] = {
        { "byte-order mark", "\xEF\xBB\xBF<?xml version='1.0' encoding='UTF-8'?>\n<WebScript v='1'>",
            ArchiveException::badSchema, L"XML Declaration not found at start of document" },
        { "other encoding", "<?xml version='1.0' encoding='latin1'?>\n<WebScript v='1'>", ArchiveException::badSchema,
            L"Bad XML header or unknown encoding" },
        { "longer declaration", "<?xml version='1.0'  encoding='UTF-8'?>\n<WebScript v='1'>",
            ArchiveException::badSchema, L"Expected opening tag 'WebScript', found" },
        { "other root", "<?xml version='1.0' encoding='UTF-8'?>\n<Other v='1'>", ArchiveException::badSchema,
            L"Expected opening tag 'WebScript', found Other" },
        { "truncated", "<?xml version='1.0'", ArchiveException::endOfFile, L"" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::wstring message;
        EXPECT_EQ(xmlFailureOf(c.document, readHeader, &message), c.cause);
        // Looks for part of the message only. The empty text of the truncated case is found in any
        // message, so there the cause alone decides.
        EXPECT_NE(message.find(c.message), std::wstring::npos) << toUtf8(message);
    }
}

TEST(XmlArchive, ObjectsReadByTheirElementNamesAndKeepTheirVersionAsSchema)
{
    ArchiveNode root;
    root.m_label = L"root";
    root.m_children.push_back(std::make_unique<ArchiveNode>());
    root.m_children[0]->m_label = L"leaf";
    auto shared = std::make_shared<ArchiveValue>(L"twice", 2);
    ArchiveHolder holder;
    // One object is held twice on purpose, to show what becomes of shared pointers: after loading
    // there are two separate objects with equal contents.
    holder.m_first = holder.m_second = shared;
    ArchiveVersioned versioned;
    versioned.m_base = 4;
    const auto bytes = storeXml([&](CXArchive& ar) {
        ar.out(&root).out(&holder).out(static_cast<Persistent*>(nullptr)).out(L"inline", versioned);
    });
    load<CXMLArchive>(bytes, [](CXArchive& ar) {
        std::unique_ptr<ArchiveNode> node;
        // Starts with an object so that reading the stored null has something to clear.
        std::shared_ptr<Persistent> held, none = std::make_shared<ArchiveValue>();
        ArchiveVersioned inlineObject;
        // Reads in the order of writing. The held object is asked for as a plain Persistent, so
        // its real class has to come from the element name.
        ar.in(node).in(held).in(none).in(L"inline", inlineObject);
        ASSERT_NE(node, nullptr);
        ASSERT_EQ(node->m_children.size(), 1u);
        EXPECT_EQ(node->m_children[0]->m_label, L"leaf");
        auto& h = dynamic_cast<ArchiveHolder&>(*held);
        EXPECT_NE(h.m_first, h.m_second); // objects are not numbered: written twice, read twice
        EXPECT_EQ(dynamic_cast<ArchiveValue&>(*h.m_second).m_name, L"twice");
        EXPECT_EQ(none, nullptr);
        EXPECT_EQ(inlineObject.m_base, 4);
        EXPECT_EQ(ar.getObjectSchema(), 3u); // the version of the last object element stays
    });
    // An older version read through a named element: the object sees that version as its schema.
    loadXml("<ArchiveVersioned v='2'>\n<base>5</base>\n<extra>6</extra>\n</ArchiveVersioned>\n", [](CXArchive& ar) {
        std::unique_ptr<Persistent> object;
        ar.in(L"ArchiveVersioned", "ArchiveVersioned", object);
        auto& v = dynamic_cast<ArchiveVersioned&>(*object);
        EXPECT_EQ(v.m_schemaSeen, 2u);
        EXPECT_EQ(v.m_base, 5);
        // The file does contain an extra of 6, but at schema 2 the object does not read it. It
        // keeps its 0, and the element is passed over.
        EXPECT_EQ(v.m_extra, 0);
    });
}

TEST(XmlArchive, GroupsThatAreMissingAreSkippedAndNestingErrorsFail)
{
    // A named object whose element is absent stays null and the element stays unread.
    loadXml("<next>1</next>", [](CXArchive& ar) {
        std::unique_ptr<Persistent> absent;
        std::int32_t next = 0;
        ar.in(L"missing", "ArchiveValue", absent).in(L"next", next);
        EXPECT_EQ(absent, nullptr);
        EXPECT_EQ(next, 1);
    });
    // An element no reader asks for (a newer version's) is passed over whole, children and all,
    // and what follows reads as written.
    loadXml("<ArchiveValue v='1'>\n<extra>1</extra>\n<newer><deep>3</deep><empty/></newer>\n</ArchiveValue>\n"
            "<next>2</next>\n</WebScript>",
        [](CXArchive& ar) {
            ArchiveValue value;
            std::int32_t next = 0;
            // The object finds neither of its own fields here. Closing it must skip the two
            // foreign elements with their children, or next would not be found.
            ar.in(L"ArchiveValue", value).in(L"next", next);
            EXPECT_EQ(next, 2);
        });
    // A closing tag that is not the one expected (a hand edit) fails, naming the tag and its line.
    loadXml("<ArchiveValue v='1'>\n</ArchiveValu>\n<next>2</next>\n", [](CXArchive& ar) {
        ArchiveValue value;
        try {
            ar.in(L"ArchiveValue", value);
            ADD_FAILURE() << "a misplaced closing tag was read";
        } catch (const ArchiveException& e) {
            EXPECT_EQ(e.getCause(), ArchiveException::badSchema);
            EXPECT_NE(
                e.getMessage().find(L"Expected the closing tag </ArchiveValue> at line 2 but found \"</ArchiveValu>"),
                std::wstring::npos)
                << toUtf8(e.getMessage());
        }
    });
    // Element text ends at the first tag: a misspelt closing tag does not swallow what follows.
    loadXml("<next>2</nxt>\n<other>3</other>\n", [](CXArchive& ar) {
        std::int32_t next = 0;
        // The text of next ends at the wrong closing tag, which is then refused. Searching on for
        // the right one would have made the whole next line part of the number.
        EXPECT_THROW(ar.in(L"next", next), ArchiveException);
    });
    loadXml("<other>\n</other>", [](CXArchive& ar) {
        EXPECT_FALSE(ar.nest(L"children"));
        // nest and unnest are called in pairs even when the group was not found, so the archive
        // has to remember the failed nest. Otherwise this call would close a level that was never
        // opened.
        ar.unnest(); // nothing to close
        EXPECT_TRUE(ar.nest(L"other"));
        ar.unnest();
    });
    // A missing list leaves the next element alone.
    loadXml("<next>7</next>", [](CXArchive& ar) {
        std::vector<std::wstring> list = { L"kept" };
        std::int32_t next = 0;
        ar.in(L"list", list).in(L"next", next);
        // An absent list keeps its old contents, unlike an absent number, which becomes 0. Callers
        // that need an empty list must clear it first.
        EXPECT_EQ(list, std::vector<std::wstring> { L"kept" });
        EXPECT_EQ(next, 7);
    });
    // A count larger than the values present ends at the last value.
    loadXml("<l>\n<count>2000000000</count>\n<value>a</value>\n</l>\n<next>7</next>", [](CXArchive& ar) {
        // The list ends at its closing tag after one value, and the reader is then in the right
        // place for the next element.
        std::vector<std::wstring> list;
        std::int32_t next = 0;
        ar.in(L"l", list).in(L"next", next);
        EXPECT_EQ(list, std::vector<std::wstring> { L"a" });
        EXPECT_EQ(next, 7);
    });
    // Names match by prefix, as stored files rely on.
    loadXml("<valueSet>v</valueSet>", [](CXArchive& ar) {
        std::wstring value;
        // Asking for "value" accepts the longer tag valueSet. Take care when naming new fields: if
        // a field is absent and the next element's name begins with the same letters, that element
        // is taken in its place.
        ar.in(L"value", value);
        EXPECT_EQ(value, L"v");
    });
    std::wstring message;
    // The document is empty, yet the cause is bad nesting and not the end of the data.
    EXPECT_EQ(xmlFailureOf(
                  "", [](CXArchive& ar) { ar.unnest(); }, &message),
        ArchiveException::badSchema);
    EXPECT_NE(message.find(L"Incorrect tag nesting.  More tags closed than opened."), std::wstring::npos);
}

TEST(XmlArchive, BadDocumentsFailWithTheRightCause)
{
    const auto readObject = [](CXArchive& ar) {
        std::unique_ptr<Persistent> p;
        ar.in(p);
    };
    const auto readString = [](CXArchive& ar) {
        std::wstring s;
        ar.in(L"s", s);
    };
    struct Case {
        const char* what;
        std::string document;
        std::function<void(CXArchive&)> read;
        ArchiveException::Cause cause;
    };
    // The causes follow a pattern: data that stops early is endOfFile, an element that names no
    // known class is badClass, and text that breaks the rules of the format is badSchema. Numeric
    // character references count as broken text, because the writer produces named entities.
    const Case cases[] = {
        { "unknown class", "<NoSuchClass v='1'>\n</NoSuchClass>", readObject, ArchiveException::badClass },
        { "closing tag where an object should be", "</parent>", readObject, ArchiveException::badClass },
        { "object other than null", "<Object>nil</Object>", readObject, ArchiveException::generic },
        { "numeric character reference", "<s>&#65;</s>", readString, ArchiveException::badSchema },
        { "ampersand without semicolon", "<s>a & b</s>", readString, ArchiveException::badSchema },
        { "string never closed", "<s>abc", readString, ArchiveException::endOfFile },
        { "tag never closed", "<s", readString, ArchiveException::endOfFile },
        { "empty document", "", readString, ArchiveException::endOfFile },
        { "slash and bracket where a tag should be", "/>", readObject, ArchiveException::badClass },
        { "object cut short", "<ArchiveValue v='1'>\n<name>x</name>", readObject, ArchiveException::endOfFile },
        { "deep nesting",
            [] {
                // Holders are opened 3000 deep and never closed. The expected cause is badSchema
                // and not endOfFile, so reading has to stop at a depth limit before the data runs
                // out; each level is a nested call, and without a limit a file could use up the
                // stack.
                std::string doc;
                for (int i = 0; i < 3000; ++i)
                    doc += "<ArchiveHolder v='1'>";
                return doc;
            }(),
            readObject, ArchiveException::badSchema },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(xmlFailureOf(c.document, c.read), c.cause);
    }
    try {
        loadXml("<NoSuchClass v='1'/>", readObject);
    } catch (const ArchiveException& e) {
        EXPECT_EQ(e.getFileName(), L"The Ostrel file");
    }
}

TEST(XmlArchive, LargeDocumentRoundTripsThroughSmallBuffers)
{
    ArchiveNode root;
    // The label is far longer than the 64-byte buffers and ends in what looks like a closing tag.
    // It comes back whole only if the bracket is escaped and the text is put together across many
    // refills.
    root.m_label = std::wstring(5000, L'x') + L"</label";
    for (int i = 0; i < 200; ++i) {
        auto child = std::make_unique<ArchiveNode>();
        // Entities in every child make it likely that some are cut in two by the edge of a buffer.
        child->m_label = L"child " + std::to_wstring(i) + L" <&>";
        root.m_children.push_back(std::move(child));
    }
    CByteArrayStream stream;
    {
        CXMLArchive ar(stream, ArchiveMode::Store, 64);
        ar.out(CXArchive::Header { 1, 0, 0 }).out(&root);
        ar.tail();
        // Closed before the stream is used again, so that nothing is left in the small buffer.
        ar.close();
    }
    // Writing left the stream at its end; the second archive has to start at the header.
    stream.seek(0, SeekOrigin::Begin);
    CXMLArchive ar(stream, ArchiveMode::Load, 64);
    CXArchive::Header header;
    std::unique_ptr<ArchiveNode> back;
    // Reading may stop here: the closing root tag that tail wrote does not have to be consumed.
    ar.in(header).in(back);
    EXPECT_EQ(back->m_label, root.m_label);
    ASSERT_EQ(back->m_children.size(), 200u);
    EXPECT_EQ(back->m_children[199]->m_label, L"child 199 <&>");
}
