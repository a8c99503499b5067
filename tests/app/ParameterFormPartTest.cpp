// Parameter and form-part items: properties, both archive forms with their gates, and export.
#include "app/items/http/FormPartItem.h"
#include "app/items/http/Parameter.h"
#include "core/model/Variable.h"
#include "tests/app/HttpItemArchive.h"

#include <gtest/gtest.h>

using namespace ostrel;
using namespace ostrel::test;
using namespace std::string_literals;

namespace {

// A parameter built without a document starts with the placeholder texts name and value. The
// property names are compared as a whole list and in order, so a new property has to be added here
// too.
TEST(Parameter, PropertiesAndDefaults)
{
    Parameter parameter;
    EXPECT_EQ(parameter.getName(), L"name");
    EXPECT_EQ(parameter.getValue(), L"value");
    EXPECT_EQ(parameter.getMethod(), 0);
    EXPECT_TRUE(parameter.isSendEquals());
    std::vector<std::wstring> names;
    for (const auto& [name, info] : parameter.getProperties())
        names.push_back(name);
    EXPECT_EQ(names, (std::vector<std::wstring> { L"itemType", L"method", L"name", L"password", L"value" }));
    EXPECT_TRUE(parameter.setProperty(L"method", L"2"));
    EXPECT_EQ(parameter.getMethod(), 2);
    // The flag is archived and has its own getter, but it cannot be set by property name: an
    // unknown name is refused with false.
    EXPECT_FALSE(parameter.setProperty(L"sendEquals", L"0")) << "not a property";
}

// The encoding belongs to the archive only; the item in memory holds the plain value before and
// after.
TEST(Parameter, ValueIsArchivedUrlEncodedAndLoadsBackUnchanged)
{
    TestDocument document;
    Parameter parameter(&document, L"q", L"a b/c+d", false, 2);
    for (const ArchiveForm form : BOTH_FORMS) {
        SCOPED_TRACE(formName(form));
        std::vector<std::uint8_t> stored;
        const auto back = roundTrip<Parameter>(form, parameter, {}, &stored);
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->getValue(), L"a b/c+d");
        EXPECT_EQ(back->getName(), L"q");
        EXPECT_FALSE(back->isSendEquals());
        EXPECT_EQ(back->getMethod(), 2);
        if (form == ArchiveForm::Xml) {
            // The space becomes +, the slash %2F and the plus %2B. Encoding the plus is what lets
            // it come back as a plus and not as a space.
            EXPECT_NE(asText(stored).find("a+b%2Fc%2Bd"), std::string::npos);
        }
    }
}

// The value looks encoded on purpose: a loader that decoded these older layouts would turn a%20b+c
// into "a b c". The flag and the method are stored with values other than their defaults (false
// and 1), so a default in the result shows that the layout did not carry the field.
TEST(Parameter, OlderLayoutsLoadWithTheirDefaults)
{
    struct Case {
        const char* name;
        OldLayout layout;
        const wchar_t* value;
        bool sendEquals;
        std::int32_t method;
    };
    // Schema 1 loses the method, which loads as 0. The last row lowers the document version
    // instead of the class schema: there the flag loads as true, while the method keeps its 1.
    const Case cases[] = {
        { "schema 3 keeps the value as stored", { CURRENT_VERSION, "Parameter", 3 }, L"a%20b+c", false, 1 },
        { "schema 2 raw flag", { CURRENT_VERSION, "Parameter", 2 }, L"a%20b+c", false, 1 },
        { "schema 1 has no method", { CURRENT_VERSION, "Parameter", 1 }, L"a%20b+c", false, 0 },
        { "before 20303 no flag", { 20302, "", 0 }, L"a%20b+c", true, 1 },
    };
    TestDocument document;
    Parameter parameter(&document, L"n", L"a%20b+c", false, 1);
    for (const ArchiveForm form : BOTH_FORMS) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << formName(form) << " " << c.name);
            const auto back = roundTrip<Parameter>(form, parameter, c.layout);
            ASSERT_NE(back, nullptr);
            EXPECT_EQ(back->getValue(), c.value);
            EXPECT_EQ(back->isSendEquals(), c.sendEquals);
            EXPECT_EQ(back->getMethod(), c.method);
            EXPECT_EQ(back->getName(), L"n");
        }
    }
}

// The item is stored with the flag false and the element is then cut from the text, so the true
// read back can only be the loader's default.
TEST(Parameter, XmlFormWithoutTheFlagSendsEquals)
{
    TestDocument document;
    Parameter parameter(&document, L"n", L"v", false, 1);
    std::vector<std::uint8_t> stored;
    static_cast<void>(roundTrip<Parameter>(ArchiveForm::Xml, parameter, {}, &stored));
    std::string text = asText(stored);
    const std::size_t at = text.find("<sendEquals>false</sendEquals>");
    // Has to stop the test here, since erasing at npos would throw.
    ASSERT_NE(at, std::string::npos);
    text.erase(at, std::string("<sendEquals>false</sendEquals>").size());
    TestDocument reader;
    std::unique_ptr<Parameter> back;
    loadArchive(ArchiveForm::Xml, std::vector<std::uint8_t>(text.begin(), text.end()), &reader,
        [&](CXArchive& ar) { ar.in(back); });
    ASSERT_NE(back, nullptr);
    EXPECT_TRUE(back->isSendEquals());
    // The method still loads as 1, so the missing element does not upset the reading of the rest.
    EXPECT_EQ(back->getMethod(), 1);
    back->setDocument(nullptr);
}

// Name and value are written twice, once escaped for XML and once URL-encoded. The flag is written
// as -1 for true and 0 for false.
TEST(Parameter, ExportLeavesOutAValueXmlCannotCarry)
{
    TestDocument document;
    Parameter plain(&document, L"a&b", L"<x> y", true, 0);
    const std::wstring xml = plain.toXml();
    EXPECT_NE(xml.find(L"<Name>a&amp;b</Name>\n<Value>&lt;x&gt; y</Value>\n<sendEquals>-1</sendEquals>\n"
                       L"<EncodedName>a%26b</EncodedName>\n<EncodedValue>%3Cx%3E+y</EncodedValue>\n"),
        std::wstring::npos)
        << toUtf8(xml);
    // The literal is split because a hex escape takes in as many hex digits as follow: \x01
    // directly before b would be read as the single character 0x1b.
    Parameter control(&document, L"c",
        std::wstring(L"a\x01"
                     L"b"),
        false, 0);
    const std::wstring second = control.toXml();
    // XML 1.0 has no way to write the character U+0001, not even as a reference, so the plain
    // value is left out and only the encoded a%01b carries it.
    EXPECT_EQ(second.find(L"<Value>"), std::wstring::npos);
    EXPECT_NE(
        second.find(L"<sendEquals>0</sendEquals>\n<EncodedName>c</EncodedName>\n<EncodedValue>a%01b</EncodedValue>"),
        std::wstring::npos);
}

TEST(Parameter, ValueEqualToAVariableBecomesItsReference)
{
    TestDocument document;
    Parameter parameter(&document, L"user", L"bob", true, 0);
    Variable other(&document, L"other", L"alice");
    EXPECT_FALSE(parameter.linkTo(other));
    Variable user(&document, L"user", L"bob");
    // A match replaces the text bob with a reference to the variable. The refused link before it
    // must leave the value alone, or there would be no bob left to match.
    EXPECT_TRUE(parameter.linkTo(user));
    EXPECT_EQ(parameter.getValue(), L"${user}");
}

// Line breaks before the headers are dropped, and the headers end at the first empty line. Text
// without an empty line is all headers, and the content is then empty.
TEST(FormPartItem, RawPartSplitsAtTheFirstBlankLine)
{
    TestDocument document;
    FormPartItem part(&document, "\r\nContent-Disposition: form-data; name=\"q\"\r\n\r\nabc");
    EXPECT_EQ(part.getHeaders(), L"Content-Disposition: form-data; name=\"q\"");
    EXPECT_EQ(part.getContent(), "abc");
    EXPECT_EQ(part.getSourceType(), L"script");
    EXPECT_EQ(part.getFieldName(), L"q");
    FormPartItem headersOnly(&document, "X-A: 1\r\nX-B: 2");
    EXPECT_EQ(headersOnly.getHeaders(), L"X-A: 1\r\nX-B: 2");
    EXPECT_EQ(headersOnly.getContent(), "");
    // The s suffix keeps the length of the literal; as a plain C string it would end at the zero
    // byte. The content has an empty line of its own, which must not split the part again.
    FormPartItem upload(
        &document, "Content-Disposition: form-data; name=\"f\"; filename=\"a b.bin\"\r\n\r\n\0\xff\r\n\r\nz"s);
    EXPECT_EQ(upload.getFileName(), L"a b.bin");
    EXPECT_EQ(upload.getContent(), std::string("\0\xff\r\n\r\nz", 7));
}

TEST(FormPartItem, RoundTripsBinaryContentInBothForms)
{
    TestDocument document;
    FormPartItem part(&document, "Content-Disposition: form-data; name=\"f\"\r\n\r\n");
    // Nine bytes that plain XML text would not carry as they are: a zero, a control character, two
    // bytes that are not valid UTF-8, and the markup characters with the end mark of a CDATA
    // section. The length is given because of the leading zero.
    part.setContent(std::string("\0\x01\x80\xff<]]>&", 9));
    part.setSubstituteVariables(true);
    part.setSourceType(L"file");
    part.setSourceFile(L"${dir}/upload.bin");
    for (const ArchiveForm form : BOTH_FORMS) {
        SCOPED_TRACE(formName(form));
        const auto back = roundTrip<FormPartItem>(form, part);
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->getContent(), part.getContent());
        EXPECT_EQ(back->getHeaders(), part.getHeaders());
        EXPECT_TRUE(back->getSubstituteVariables());
        EXPECT_EQ(back->getSourceType(), L"file");
        EXPECT_EQ(back->getSourceFile(), L"${dir}/upload.bin");
    }
}

// The source type and file are set to values that are not defaults, so script and an empty path
// show that none of these four schemas stores them. The substitution flag is lost only with schema
// 1.
TEST(FormPartItem, OlderLayoutsLoadWithTheirDefaults)
{
    struct Case {
        const char* name;
        std::uint32_t schema;
        bool substitute;
        const wchar_t* sourceType;
        const wchar_t* sourceFile;
    };
    const Case cases[] = {
        { "schema 4", 4, true, L"script", L"" },
        { "schema 3 counted bytes", 3, true, L"script", L"" },
        { "schema 2", 2, true, L"script", L"" },
        { "schema 1", 1, false, L"script", L"" },
    };
    TestDocument document;
    FormPartItem part(&document, "Content-Disposition: form-data; name=\"f\"\r\n\r\nplain text é");
    part.setSubstituteVariables(true);
    part.setSourceType(L"file");
    part.setSourceFile(L"/tmp/x");
    for (const ArchiveForm form : BOTH_FORMS) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << formName(form) << " " << c.name);
            const auto back = roundTrip<FormPartItem>(form, part, { CURRENT_VERSION, "FormPartItem", c.schema });
            ASSERT_NE(back, nullptr);
            EXPECT_EQ(back->getContent(), part.getContent());
            EXPECT_EQ(back->getHeaders(), part.getHeaders());
            EXPECT_EQ(back->getSubstituteVariables(), c.substitute);
            EXPECT_EQ(back->getSourceType(), c.sourceType);
            EXPECT_EQ(back->getSourceFile(), c.sourceFile);
        }
    }
}

// A CDATA section cannot contain its own end mark, so x]]>y is cut between ]] and >: the first
// section ends after x]] and a second one begins with >.
TEST(FormPartItem, ExportKeepsCdataWellFormed)
{
    TestDocument document;
    FormPartItem part(&document, "Content-Disposition: form-data; name=\"up\"; filename=\"a&b.txt\"\r\n\r\nx]]>y<z>");
    const std::wstring xml = part.toXml();
    EXPECT_NE(xml.find(L"<Headers>Content-Disposition: form-data; name=&quot;up&quot;; filename=&quot;a&amp;b.txt&quot;"
                       L"</Headers>\n<Content><![CDATA[x]]]]><![CDATA[>y<z>]]></Content>\n<Name>up</Name>\n"
                       L"<FileUpload>1</FileUpload>\n<FileName>a&amp;b.txt</FileName>\n"),
        std::wstring::npos)
        << toUtf8(xml);

    FormPartItem binary(&document, "Content-Disposition: form-data; name=\"b\"\r\n\r\n");
    // Content with a control character is URL-encoded under an element name of its own, so a
    // reader can tell the two apart: the four bytes become a%01+b.
    binary.setContent(std::string("a\x01 b", 4));
    const std::wstring encoded = binary.toXml();
    EXPECT_NE(encoded.find(L"<EncodedContent><![CDATA[a%01+b]]></EncodedContent>\n<Name>b</Name>\n"
                           L"<FileUpload>0</FileUpload>\n"),
        std::wstring::npos)
        << toUtf8(encoded);
    // The headers give no file name, so the upload flag is 0 and the element is absent, not empty.
    EXPECT_EQ(encoded.find(L"<FileName>"), std::wstring::npos);
}

} // namespace
