// Writing side of the XML archive, and the time conversions both sides share.
#include "core/archive/CXMLArchive.h"

#include "base/Base64Coder.h"
#include "base/Logging.h"
#include "core/archive/Persistent.h"
#include "base/Utf.h"
#include "core/archive/XmlArchiveTexts.h"
#include "core/archive/XmlTime.h"

#include <cstdio>

namespace ostrel {

using namespace xmlarchive;

namespace {

// Turns named values into XML elements, indented by m_indent and passed through buff to the
// archive's raw output. A document needs out(Header) first, which opens the root element, and
// tail() last, which closes it. In between, objects and nest() deepen the indentation and their
// ends take it back. m_openElements pairs each unnest() with its nest() when storing and when
// loading, so the two must be called in balance.
std::string ascii(std::wstring_view name) { return toUtf8(name); }

} // namespace

log4cpp::Category& CXMLArchive::log = logCategory("CXMLArchive");

CXMLArchive::CXMLArchive(ByteStream& stream, ArchiveMode mode, std::size_t bufferSize)
    : CXArchive(stream, mode, bufferSize)
{
}

CXMLArchive::~CXMLArchive() = default;

void CXMLArchive::WriteUTF8(std::wstring_view value, std::string_view element)
{
    std::string out;
    out.reserve(value.size() + 16);
    for (const wchar_t wc : value) {
        const auto cp = static_cast<std::uint32_t>(wc);
        switch (cp) {
        case '"':
            out += "&quot;";
            break;
        case '&':
            out += "&amp;";
            break;
        case '\'':
            out += "&apos;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        default:
            // A character such as 0x01 is logged and written as a space, so the value keeps its
            // length in characters; TAB, LF and CR go through as they are.
            if (cp < 0x20 && cp != 9 && cp != 10 && cp != 13) {
                logWarn(log, BAD_CHARACTER, cp, element);
                out += ' ';
            } else {
                // A lone surrogate takes its own three-byte form wherever it stands, so that a
                // value read back from a file is written back unchanged.
                appendUtf8(out, cp);
            }
        }
    }
    buff(out);
}

void CXMLArchive::stringElement(const std::string& element, std::wstring_view value)
{
    // An empty string is still written, as a self-closing element, so that it differs from one
    // that is absent.
    if (value.empty()) {
        buff(m_indent + "<" + element + "/>\n");
        return;
    }
    buff(m_indent + "<" + element + ">");
    WriteUTF8(value, element);
    buff("</" + element + ">\n");
}

void CXMLArchive::textElement(const std::string& element, std::string_view text)
{
    // Numbers, dates and flags: plain ASCII, nothing to escape.
    if (text.empty())
        buff(m_indent + "<" + element + "/>\n");
    else
        buff(m_indent + "<" + element + ">" + std::string(text) + "</" + element + ">\n");
}

void CXMLArchive::objectElement(std::string_view element, Persistent& object)
{
    // The versionable flag is masked off so that the v attribute holds the bare schema number.
    const std::uint32_t schema = object.getRuntimeClass().schema & ~VERSIONABLE_SCHEMA;
    buff(m_indent + "<" + std::string(element) + " v='" + std::to_string(static_cast<std::int32_t>(schema)) + "'>\n");
    indent();
    object.Serialize(*this);
    outdent();
    buff(m_indent + "</" + std::string(element) + ">\n");
}

// Version 5.3.12 becomes 5 * 10000 + 3 * 100 + 12 = 50312. The root tag is left open for tail(),
// and the indentation is set, not added to, so the contents start one tab deep.
CXArchive& CXMLArchive::out(const Header& header)
{
    // Unsigned arithmetic: the version wraps like the 32-bit value it is stored as.
    const std::uint32_t version = static_cast<std::uint32_t>(header.major) * 10000u
        + static_cast<std::uint32_t>(header.minor) * 100u + static_cast<std::uint32_t>(header.patch);
    std::string start = DECLARATION;
    start.append("<").append(ROOT_ELEMENT).append(" v='").append(std::to_string(version)).append("'>\n");
    buff(start);
    m_indent = "\t";
    return *this;
}

void CXMLArchive::tail() { buff(std::string("</") + ROOT_ELEMENT + ">"); }

CXArchive& CXMLArchive::out(std::wstring_view name, const std::wstring& value)
{
    stringElement(ascii(name), value);
    return *this;
}

CXArchive& CXMLArchive::out(std::wstring_view name, std::int32_t value)
{
    if (value != 0)
        textElement(ascii(name), std::to_string(value));
    return *this;
}

CXArchive& CXMLArchive::out(std::wstring_view name, std::int16_t value)
{
    return out(name, static_cast<std::int32_t>(value));
}

// Converted as unsigned, so values above 2147483647 are not written as negative numbers.
CXArchive& CXMLArchive::out(std::wstring_view name, std::uint32_t value)
{
    if (value != 0)
        textElement(ascii(name), std::to_string(value));
    return *this;
}

CXArchive& CXMLArchive::out(std::wstring_view name, std::uint8_t value)
{
    return out(name, static_cast<std::uint32_t>(value));
}

CXArchive& CXMLArchive::out(std::wstring_view name, bool value)
{
    textElement(ascii(name), value ? "true" : "false");
    return *this;
}

CXArchive& CXMLArchive::out(std::wstring_view name, double value)
{
    // The largest double has 309 digits before the point, so with sign and terminator 311 bytes
    // are enough. The format rounds: 2.7 is written as 3.
    char text[400];
    std::snprintf(text, sizeof text, "%.0f", value);
    textElement(ascii(name), text);
    return *this;
}

CXArchive& CXMLArchive::out(std::wstring_view name, const CTime& value)
{
    textElement(ascii(name), formatUtcTime(value));
    return *this;
}

CXArchive& CXMLArchive::out(std::wstring_view name, const CFileTime& value)
{
    textElement(ascii(name), formatFileTime(value));
    return *this;
}

CXArchive& CXMLArchive::out(std::wstring_view name, const std::vector<std::uint8_t>& bytes)
{
    return outBytes(name, bytes.data(), bytes.size());
}

CXArchive& CXMLArchive::outBytes(std::wstring_view name, const void* data, std::size_t size)
{
    Base64Coder coder;
    coder.Encode(static_cast<const std::uint8_t*>(data), size);
    const std::string element = ascii(name);
    buff(m_indent + "<" + element + ">");
    buff(coder.encoded());
    // No line break follows the closing tag, so the next element's indentation comes directly
    // after it.
    buff("</" + element + ">");
    return *this;
}

// The count is written even for an empty list, where a plain integer 0 would be left out.
CXArchive& CXMLArchive::out(std::wstring_view name, const std::vector<std::wstring>& strings)
{
    const std::string element = ascii(name);
    buff(m_indent + "<" + element + ">\n" + m_indent + "<" + LIST_COUNT_ELEMENT + ">" + std::to_string(strings.size())
        + "</" + LIST_COUNT_ELEMENT + ">");
    for (const std::wstring& s : strings) {
        // stringElement adds the indentation again and ends its own line, so with one tab in force
        // the values sit two tabs deep, with a blank line between them.
        buff("\n" + m_indent);
        stringElement(LIST_VALUE_ELEMENT, s);
    }
    buff("\n" + m_indent + "</" + element + ">\n");
    return *this;
}

CXArchive& CXMLArchive::out(Persistent* object)
{
    if (!object) {
        textElement(NULL_OBJECT_ELEMENT, NULL_OBJECT_TEXT);
        return *this;
    }
    objectElement(object->getRuntimeClass().name, *object);
    return *this;
}

// The given class name replaces the object's own as the element name; without an object or a name,
// the overload above decides.
CXArchive& CXMLArchive::out(const char* className, Persistent* object)
{
    if (!object || !className)
        return out(object);
    objectElement(className, *object);
    return *this;
}

CXArchive& CXMLArchive::out(std::wstring_view name, Persistent& object)
{
    checkStoring();
    objectElement(ascii(name), object);
    return *this;
}

bool CXMLArchive::nest(std::wstring_view name)
{
    if (isLoading())
        return nestWhenLoading(name);
    const std::string element = ascii(name);
    buff(m_indent + "<" + element + ">\n");
    indent();
    m_openElements.push_back(element);
    return true;
}

void CXMLArchive::unnest()
{
    // An unnest() without a nest() ends here, before back() is called on an empty vector, which
    // would be undefined.
    if (m_openElements.empty()) {
        logError(log, BAD_NESTING);
        throw ArchiveException(ArchiveException::badSchema, BAD_NESTING);
    }
    const std::string element = std::move(m_openElements.back());
    m_openElements.pop_back();
    // An empty name leaves no closing tag to consume, but its entry still had to be popped to keep
    // the pairs in step.
    if (isLoading()) {
        if (!element.empty())
            closeElement(element);
        return;
    }
    outdent();
    buff(m_indent + "</" + element + ">\n");
}

} // namespace ostrel
