#pragma once
// Escaping for the XML that exports build by hand. Two traps: a value holding "]]>" ends a CDATA
// section early, and a name holding a quote ends an attribute early; either makes the whole
// export ill-formed, and every stylesheet over it fails. Characters XML 1.0 cannot carry at all
// (most control characters, lone surrogates, U+FFFE, U+FFFF) become U+FFFD, so the parser never
// rejects the document.

#include <string>
#include <string_view>

namespace ostrel {

// Text for an attribute value in either kind of quotes, or for element content: & < > " ' escaped.
[[nodiscard]] std::wstring escapeXmlAttribute(std::wstring_view text);
// A whole CDATA section ("<![CDATA[" ... "]]>") holding `text`; each "]]>" inside is split over
// two sections and each carriage return goes between sections as a reference, so a parser reads
// back exactly `text`.
[[nodiscard]] std::wstring cdataSection(std::wstring_view text);
// True for a code point that may appear in an XML 1.0 document.
[[nodiscard]] bool isXmlChar(char32_t c);

} // namespace ostrel
