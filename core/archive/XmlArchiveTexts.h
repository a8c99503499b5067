/*
 * Narrow strings hold markup, wide ones hold message texts, some of them printf-style formats
 * whose placeholders must fit the arguments passed with them. Being inline constexpr, each
 * constant is one object shared by all sources that include the header. Some values depend on one
 * another, so a change to one has to be carried over to the other.
 */
#pragma once

#include <cstddef>
// Texts of the XML archive: markup it writes and the messages it logs and throws.

namespace ostrel::xmlarchive {

// Up to and including "?>" this is 38 characters, the value of DECLARATION_LENGTH; the newline is
// a 39th that the length leaves out. Recount when editing the text.
inline constexpr char DECLARATION[] = "<?xml version='1.0' encoding='UTF-8'?>\n";
inline constexpr char ROOT_ELEMENT[] = "WebScript";
inline constexpr char NULL_OBJECT_ELEMENT[] = "Object";
inline constexpr char NULL_OBJECT_TEXT[] = "null";
inline constexpr char LIST_COUNT_ELEMENT[] = "count";
inline constexpr char LIST_VALUE_ELEMENT[] = "value";
// The declaration is read as exactly this many bytes.
inline constexpr std::size_t DECLARATION_LENGTH = 38;
// Bytes the scanner looks ahead for a tag.
inline constexpr std::size_t TAG_LOOKAHEAD = 256;

inline constexpr wchar_t BAD_CHARACTER[] = L"Bad XML character: %d for tag %s";
inline constexpr wchar_t UNMATCHED_TAG[] = L"Unmatched '>' for tag beginning %s ...";
// The 256 in the text repeats TAG_LOOKAHEAD; change both together.
inline constexpr wchar_t LONG_TAG[]
    = L"Open tag longer than 256 chars encountered, may parse self-closing tags incorrectly";
inline constexpr wchar_t NO_DECLARATION[] = L"XML Declaration not found at start of document";
inline constexpr wchar_t BAD_HEADER[] = L"Bad XML header or unknown encoding: %s";
// Spells out the value of ROOT_ELEMENT, so the two must stay equal.
inline constexpr wchar_t EXPECTED_ROOT[] = L"Expected opening tag 'WebScript', found %s";
inline constexpr wchar_t UNEXPECTED_ENTITY[] = L"Unexpected entity: %s";
inline constexpr wchar_t BAD_INTEGER[] = L"Unable to parse expected integer value %s";
inline constexpr wchar_t BAD_TIME[] = L"Unable to read time value %s";
inline constexpr wchar_t BAD_TIME_FILE[] = L"Bad format for time stamp";
inline constexpr wchar_t DECODED_BASE64[] = L"Decoded %d bytes from %d base 64 chars";
inline constexpr wchar_t ANSI_STRING[]
    = L"Attempt to load ANSI string from XML format - this is unsupported and should not occur";
inline constexpr wchar_t NOT_NULL_OBJECT[] = L"Values other than 'null' not supported in Object tag";
inline constexpr wchar_t BAD_CLASS_FILE[] = L"The Ostrel file";
inline constexpr wchar_t BAD_NESTING[] = L"Incorrect tag nesting.  More tags closed than opened.";

} // namespace ostrel::xmlarchive
