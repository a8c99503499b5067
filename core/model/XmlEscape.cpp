#include "core/model/XmlEscape.h"

namespace ostrel {

namespace {

constexpr wchar_t REPLACEMENT = L'\xFFFD';
constexpr std::wstring_view CDATA_OPEN = L"<![CDATA[";
constexpr std::wstring_view CDATA_CLOSE = L"]]>";
// Ends the current section after "]]" and opens a new one for the ">".
constexpr std::wstring_view CDATA_SPLIT = L"]]]]><![CDATA[>";
// Parsers turn a carriage return inside CDATA into a line feed; only a reference keeps it.
constexpr std::wstring_view CDATA_CR = L"]]>&#13;<![CDATA[";

wchar_t xmlSafe(wchar_t c) { return isXmlChar(static_cast<char32_t>(c)) ? c : REPLACEMENT; }

} // namespace

bool isXmlChar(char32_t c)
{
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD)
        || (c >= 0x10000 && c <= 0x10FFFF);
}

std::wstring escapeXmlAttribute(std::wstring_view text)
{
    std::wstring out;
    out.reserve(text.size() + 16);
    for (const wchar_t c : text) {
        switch (c) {
        case L'&':
            out += L"&amp;";
            break;
        case L'<':
            out += L"&lt;";
            break;
        case L'>':
            out += L"&gt;";
            break;
        case L'"':
            out += L"&quot;";
            break;
        case L'\'':
            out += L"&apos;";
            break;
        // Attribute values are normalised by the parser: line ends and tabs survive only as references.
        case L'\t':
            out += L"&#9;";
            break;
        case L'\n':
            out += L"&#10;";
            break;
        case L'\r':
            out += L"&#13;";
            break;
        default:
            out += xmlSafe(c);
        }
    }
    return out;
}

std::wstring cdataSection(std::wstring_view text)
{
    std::wstring out(CDATA_OPEN);
    out.reserve(text.size() + CDATA_OPEN.size() + CDATA_CLOSE.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text.compare(i, CDATA_CLOSE.size(), CDATA_CLOSE) == 0) {
            out += CDATA_SPLIT;
            i += CDATA_CLOSE.size() - 1;
        } else if (text[i] == L'\r') {
            out += CDATA_CR;
        } else {
            out += xmlSafe(text[i]);
        }
    }
    out += CDATA_CLOSE;
    return out;
}

} // namespace ostrel
