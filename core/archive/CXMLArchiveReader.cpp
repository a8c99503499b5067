// Reading side of the XML archive: a sequential scanner over the archive's buffer. It takes the
// elements in the order the objects ask for them; an element that is not the one asked for is
// left where it is and the value counts as absent.
#include "core/archive/CXMLArchive.h"

#include "base/Base64Coder.h"
#include "base/CodePage.h"
#include "base/Logging.h"
#include "core/archive/LoadingSerialize.h"
#include "core/archive/Persistent.h"
#include "base/Utf.h"
#include "core/archive/XmlArchiveTexts.h"
#include "core/archive/XmlTime.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstring>

namespace ostrel {

using namespace xmlarchive;

namespace {

// The C locale's white space, without a library call per byte: the scanner asks it of every byte
// between elements.
constexpr bool isSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

std::string_view trim(std::string_view s)
{
    while (!s.empty() && isSpace(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isSpace(s.back()))
        s.remove_suffix(1);
    return s;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

bool containsIgnoringCase(std::string_view text, std::string_view part)
{
    for (std::size_t i = 0; i + part.size() <= text.size(); ++i)
        if (equalsIgnoringCase(text.substr(i, part.size()), part))
            return true;
    return false;
}

// The v attribute in the text between a tag's name and its '>': v='N' or v="N", else 0.
int versionAttribute(std::string_view attributes)
{
    attributes = trim(attributes);
    if (attributes.size() < 3 || attributes[0] != 'v' || attributes[1] != '='
        || (attributes[2] != '\'' && attributes[2] != '"'))
        return 0;
    attributes.remove_prefix(3);
    while (!attributes.empty() && isSpace(attributes.front()))
        attributes.remove_prefix(1);
    long long value = 0;
    const char* begin = attributes.data();
    if (!attributes.empty() && attributes.front() == '+')
        ++begin;
    const auto [end, ec] = std::from_chars(begin, attributes.data() + attributes.size(), value);
    if (ec != std::errc {} || end == begin)
        return 0;
    return static_cast<int>(static_cast<std::uint32_t>(value));
}

// "%d" / "%u" of the C library: optional sign, then digits; false when no number starts the text.
bool parseInteger(std::string_view text, std::uint32_t& bits)
{
    bool negative = false;
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    std::uint64_t value = 0;
    std::size_t digits = 0;
    for (; digits < text.size() && text[digits] >= '0' && text[digits] <= '9'; ++digits)
        value = std::min<std::uint64_t>(value * 10 + static_cast<std::uint64_t>(text[digits] - '0'), 0xFFFFFFFFULL);
    if (digits == 0)
        return false;
    bits = static_cast<std::uint32_t>(negative ? (0 - value) : value);
    return true;
}

// Element names are this program's own ASCII words: narrowed into the buffer without a conversion
// (nor, once the buffer has grown, an allocation); any other text goes through toUtf8.
std::string_view narrowName(std::wstring_view name, std::string& buffer)
{
    buffer.clear();
    for (const wchar_t c : name) {
        if (c <= 0 || c > 0x7F) {
            buffer = toUtf8(name);
            break;
        }
        buffer.push_back(static_cast<char>(c));
    }
    return buffer;
}

// True when the text starts with "</name>".
bool startsWithClosingTag(std::string_view text, std::string_view name)
{
    return text.size() >= name.size() + 3 && text[0] == '<' && text[1] == '/' && text.compare(2, name.size(), name) == 0
        && text[name.size() + 2] == '>';
}

// Text of plain ASCII (no NUL), which widens byte by byte as UTF-8 decoding would.
bool isPlainAscii(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte != 0 && byte < 0x80;
    });
}

} // namespace

void CXMLArchive::eatwhite()
{
    for (;;) {
        if (available() == 0 && SafeFillBuffer(64) == 0)
            return;
        const char* p = readPosition();
        std::size_t n = 0;
        while (n < available() && isSpace(p[n]))
            ++n;
        advance(n);
        if (available() > 0)
            return;
    }
}

CXMLArchive::Tag CXMLArchive::peekTag()
{
    eatwhite();
    std::size_t avail = SafeFillBuffer(TAG_LOOKAHEAD);
    const char* p = readPosition();
    // The byte at the read position is taken for the '<'.
    std::size_t nameEnd = 1;
    while (nameEnd < avail && !isSpace(p[nameEnd]) && p[nameEnd] != '>')
        ++nameEnd;
    if (nameEnd >= avail) {
        const std::string start(p, std::min<std::size_t>(avail, 5));
        logError(log, UNMATCHED_TAG, start);
        throw ArchiveException(ArchiveException::endOfFile, format(UNMATCHED_TAG, start));
    }
    std::size_t close = nameEnd;
    while (close < avail && p[close] != '>')
        ++close;
    if (close >= avail) {
        logWarn(log, LONG_TAG);
        // Look further, but only as far as a tag of this system could ever reach.
        avail = SafeFillBuffer(DEFAULT_BUFFER_SIZE);
        p = readPosition();
        while (close < avail && p[close] != '>')
            ++close;
        if (close >= avail)
            throw ArchiveException(ArchiveException::endOfFile, L"An opening tag is never closed");
    }
    Tag tag;
    tag.name.assign(p + 1, nameEnd - 1);
    tag.end = close;
    // The slash must follow the '<' position: "/>" alone is no empty element.
    tag.selfClosing = close > 1 && p[close - 1] == '/';
    if (tag.selfClosing && nameEnd == close && !tag.name.empty())
        tag.name.pop_back(); // "<name/>": the slash is not part of the name
    tag.version = versionAttribute(std::string_view(p + nameEnd, close - nameEnd));
    return tag;
}

void CXMLArchive::consumeTag(const Tag& tag)
{
    if (!tag.selfClosing) {
        advance(tag.end + 1);
        return;
    }
    // Rewrite the empty element's tag into its closing tag and leave that to be read, so the
    // element reads as present and empty. "</name>" is never longer than the tag it replaces.
    const std::size_t closingSize = tag.name.size() + 3;
    if (closingSize > tag.end + 1)
        throw ArchiveException(ArchiveException::badSchema, L"An empty element has no name");
    const std::size_t start = tag.end + 1 - closingSize;
    char* closing = readPosition() + start;
    closing[0] = '<';
    closing[1] = '/';
    std::memcpy(closing + 2, tag.name.data(), tag.name.size());
    closing[closingSize - 1] = '>';
    advance(start);
}

bool CXMLArchive::open(std::string_view expected, Tag& tag)
{
    tag = peekTag();
    if (!expected.empty() && (tag.name.size() < expected.size() || tag.name.compare(0, expected.size(), expected) != 0))
        return false;
    consumeTag(tag);
    return true;
}

void CXMLArchive::closeElement(std::string_view name)
{
    const std::size_t closingSize = name.size() + 3; // "</name>"
    for (;;) {
        eatwhite();
        const std::size_t available = SafeFillBuffer(closingSize + 1);
        if (available < closingSize)
            throw ArchiveException(ArchiveException::endOfFile,
                format(L"The data ends before the closing tag </%s> at line %d", std::string(name),
                    static_cast<long>(readLine())));
        const std::string_view found(readPosition(), available);
        if (startsWithClosingTag(found, name)) {
            advance(closingSize);
            return;
        }
        // An element this version does not read (written by a newer one) is passed over whole.
        if (found.size() > 1 && found[0] == '<' && found[1] != '/') {
            skipElement();
            continue;
        }
        // A hand-edited file may close another element here: reading on would misplace everything.
        const std::string_view rest = found.substr(0, std::min<std::size_t>(available, closingSize + 20));
        const std::string shown(rest.substr(0, rest.find_first_of("\r\n")));
        const std::wstring message = format(L"Expected the closing tag </%s> at line %d but found \"%s\"",
            std::string(name), static_cast<long>(readLine()), shown);
        logError(log, L"%s", message);
        throw ArchiveException(ArchiveException::badSchema, message);
    }
}

void CXMLArchive::skipElement()
{
    std::size_t depth = 0;
    for (;;) {
        // Element text up to the next tag.
        for (;;) {
            const std::size_t available = SafeFillBuffer(TAG_LOOKAHEAD);
            if (available == 0)
                throw ArchiveException(ArchiveException::endOfFile, L"The data ends inside an element");
            const std::string_view window(readPosition(), available);
            const std::size_t at = window.find('<');
            advance(at == std::string_view::npos ? available : at);
            if (at != std::string_view::npos)
                break;
        }
        const Tag tag = peekTag();
        advance(tag.end + 1);
        if (tag.name.starts_with('/')) {
            if (depth <= 1)
                return;
            --depth;
        } else if (!tag.selfClosing) {
            ++depth;
        } else if (depth == 0) {
            return;
        }
    }
}

bool CXMLArchive::readElementText(std::wstring_view name, std::string& text)
{
    Tag tag;
    if (!open(narrowName(name, m_nameBuffer), tag))
        return false;
    // Text holds no '<' (the writer escapes it): the first one must begin the closing tag, which
    // closeElement checks. Searching on for the closing tag would swallow the elements after a
    // misspelt one.
    text.clear();
    for (;;) {
        const std::size_t avail = SafeFillBuffer(TAG_LOOKAHEAD);
        if (avail == 0)
            throw ArchiveException(
                ArchiveException::endOfFile, format(L"The data ends before the closing tag of %s", tag.name));
        const std::string_view window(readPosition(), avail);
        const std::size_t at = window.find('<');
        text.append(window.substr(0, at == std::string_view::npos ? avail : at));
        advance(at == std::string_view::npos ? avail : at);
        if (at != std::string_view::npos)
            break;
    }
    if (text.find('&') == std::string::npos) {
        closeElement(tag.name);
        return true;
    }
    std::string raw;
    raw.swap(text);
    text.reserve(raw.size());
    for (std::size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] != '&') {
            // The plain run up to the next entity in one piece.
            const std::size_t entityStart = std::min(raw.find('&', i), raw.size());
            text.append(raw, i, entityStart - i);
            i = entityStart - 1;
            continue;
        }
        const std::size_t semicolon = raw.find(';', i);
        const std::string entity
            = raw.substr(i + 1, semicolon == std::string::npos ? std::string::npos : semicolon - i - 1);
        static constexpr std::pair<std::string_view, char> entities[]
            = { { "quot", '"' }, { "amp", '&' }, { "apos", '\'' }, { "lt", '<' }, { "gt", '>' } };
        const auto* known
            = std::find_if(std::begin(entities), std::end(entities), [&](const auto& e) { return e.first == entity; });
        if (semicolon == std::string::npos || known == std::end(entities)) {
            logError(log, UNEXPECTED_ENTITY, entity);
            throw ArchiveException(ArchiveException::badSchema, format(UNEXPECTED_ENTITY, entity));
        }
        text += known->second;
        i = semicolon;
    }
    closeElement(tag.name);
    return true;
}

bool CXMLArchive::hasElement(std::wstring_view name)
{
    checkLoading();
    eatwhite();
    if (available() == 0)
        return false;
    const Tag tag = peekTag();
    const std::string expected = toUtf8(name);
    return tag.name.compare(0, expected.size(), expected) == 0;
}

bool CXMLArchive::hasMoreInNest()
{
    checkLoading();
    // A group nest did not find has no elements of its own.
    if (m_openElements.empty() || m_openElements.back().empty())
        return false;
    eatwhite();
    if (SafeFillBuffer(2) < 2)
        return false;
    const char* p = readPosition();
    return p[0] == '<' && p[1] != '/';
}

bool CXMLArchive::readTrimmed(std::wstring_view name, std::string& text)
{
    if (!readElementText(name, text))
        return false;
    text = std::string(trim(text));
    return !text.empty();
}

CXArchive& CXMLArchive::in(std::wstring_view name, std::wstring& value)
{
    std::string& text = m_textBuffer;
    if (!readElementText(name, text))
        value.clear();
    else if (isPlainAscii(text))
        value.assign(text.begin(), text.end()); // into the capacity the value has
    else
        value = utf8ToWide(text, EncodedSurrogates::Keep);
    return *this;
}

CXArchive& CXMLArchive::in(std::wstring_view name, std::string& value)
{
    logWarn(log, ANSI_STRING);
    std::wstring wide;
    in(name, wide);
    value = wideToAnsi(wide);
    return *this;
}

CXArchive& CXMLArchive::in(std::wstring_view name, std::int32_t& value)
{
    std::uint32_t bits = 0;
    return in(name, bits), value = static_cast<std::int32_t>(bits), *this;
}

CXArchive& CXMLArchive::in(std::wstring_view name, std::uint32_t& value)
{
    value = 0;
    std::string text;
    if (readTrimmed(name, text) && !parseInteger(text, value)) {
        logWarn(log, BAD_INTEGER, text);
        value = 0;
    }
    return *this;
}

CXArchive& CXMLArchive::in(std::wstring_view name, std::int16_t& value)
{
    std::uint32_t bits = 0;
    in(name, bits);
    value = static_cast<std::int16_t>(bits);
    return *this;
}

CXArchive& CXMLArchive::in(std::wstring_view name, std::uint8_t& value)
{
    std::uint32_t bits = 0;
    in(name, bits);
    value = static_cast<std::uint8_t>(bits);
    return *this;
}

CXArchive& CXMLArchive::in(std::wstring_view name, bool& value)
{
    std::string& text = m_textBuffer;
    value = readElementText(name, text) && text == "true";
    return *this;
}

CXArchive& CXMLArchive::in(std::wstring_view name, double& value)
{
    value = 0;
    std::string text;
    if (readTrimmed(name, text)) {
        double parsed = 0;
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), parsed);
        if (ec == std::errc {})
            value = parsed;
    }
    return *this;
}

CXArchive& CXMLArchive::in(std::wstring_view name, CTime& value)
{
    // The text is UTC: it is read back as UTC, whatever the local daylight-saving rule.
    std::string text;
    if (readTrimmed(name, text))
        if (const auto time = parseUtcTime(text))
            value = *time;
    return *this;
}

CXArchive& CXMLArchive::in(std::wstring_view name, CFileTime& value)
{
    std::string text;
    readElementText(name, text);
    const auto time = parseFileTime(text);
    if (!time) {
        logError(log, BAD_TIME, text);
        throw ArchiveException(ArchiveException::generic, format(BAD_TIME, text), BAD_TIME_FILE);
    }
    value = *time;
    return *this;
}

CXArchive& CXMLArchive::in(std::wstring_view name, std::vector<std::uint8_t>& bytes)
{
    std::string text;
    if (!readElementText(name, text))
        return *this;
    Base64Coder coder;
    coder.Decode(text);
    bytes.insert(bytes.end(), coder.DecodedMessage(), coder.DecodedMessage() + coder.DecodedLength());
    logDebug(log, DECODED_BASE64, coder.DecodedLength(), text.size());
    return *this;
}

CXArchive& CXMLArchive::inBytes(std::wstring_view name, std::vector<std::uint8_t>& data, std::size_t)
{
    data.clear();
    return in(name, data);
}

CXArchive& CXMLArchive::in(std::wstring_view name, std::vector<std::wstring>& strings)
{
    const std::string element = toUtf8(name);
    Tag tag;
    if (!open(element, tag))
        return *this; // absent: skipping "</name>" here would eat into the next element
    std::int32_t count = 0;
    in(std::wstring_view(L"count"), count);
    for (std::int32_t i = 0; i < count; ++i) {
        // A value that is not there ends the list: a false count must not spin or fill memory.
        if (peekTag().name.rfind(LIST_VALUE_ELEMENT, 0) != 0)
            break;
        std::wstring value;
        in(std::wstring_view(L"value"), value);
        strings.push_back(std::move(value));
    }
    closeElement(tag.name);
    return *this;
}

CXArchive& CXMLArchive::in(Header& header)
{
    if (SafeFillBuffer(DECLARATION_LENGTH) < DECLARATION_LENGTH)
        throw ArchiveException(ArchiveException::endOfFile, L"The document is too short for its XML declaration");
    const std::string declaration(readPosition(), DECLARATION_LENGTH);
    advance(DECLARATION_LENGTH);
    if (!equalsIgnoringCase(std::string_view(declaration).substr(0, 5), "<?xml")) {
        logError(log, NO_DECLARATION);
        throw ArchiveException(ArchiveException::badSchema, NO_DECLARATION);
    }
    if (!containsIgnoringCase(declaration, "UTF-8")) {
        logError(log, BAD_HEADER, declaration);
        throw ArchiveException(ArchiveException::badSchema, format(BAD_HEADER, declaration));
    }
    Tag tag;
    if (!open(ROOT_ELEMENT, tag)) {
        logError(log, EXPECTED_ROOT, tag.name);
        throw ArchiveException(ArchiveException::badSchema, format(EXPECTED_ROOT, tag.name));
    }
    const auto v = static_cast<std::uint32_t>(tag.version);
    header.major = static_cast<std::int32_t>(v / 10000);
    header.minor = static_cast<std::int32_t>((v % 10000) / 100);
    header.patch = static_cast<std::int32_t>(v % 100);
    return *this;
}

bool CXMLArchive::nestWhenLoading(std::wstring_view name)
{
    const std::string element = toUtf8(name);
    const Tag tag = peekTag();
    if (tag.name != element) {
        m_openElements.emplace_back();
        return false;
    }
    consumeTag(tag);
    m_openElements.push_back(element);
    return true;
}

CXArchive& CXMLArchive::in(std::wstring_view name, Persistent& object)
{
    checkLoading();
    Tag tag;
    if (!open(narrowName(name, m_nameBuffer), tag))
        return *this; // absent: the object keeps its values
    setObjectSchema(static_cast<std::uint32_t>(tag.version));
    loadSerialized(object, *this);
    closeElement(tag.name);
    return *this;
}

void CXMLArchive::readObject(std::wstring_view name, const char* className, Ownership ownership, ObjectSlot& slot)
{
    checkLoading();
    slot = {};
    Tag tag;
    if (!open(className ? narrowName(name, m_nameBuffer) : std::string_view(), tag))
        return; // an absent named object stays null
    if (!className && tag.name == NULL_OBJECT_ELEMENT) {
        eatwhite();
        if (SafeFillBuffer(4) < 4 || std::string_view(readPosition(), 4) != NULL_OBJECT_TEXT) {
            logError(log, NOT_NULL_OBJECT);
            throw ArchiveException(ArchiveException::generic, NOT_NULL_OBJECT);
        }
        advance(4);
        closeElement(tag.name);
        return;
    }
    // The version becomes the object schema and stays so after the object has been read.
    setObjectSchema(static_cast<std::uint32_t>(tag.version));
    const std::string classToCreate = className ? std::string(className) : tag.name;
    const RuntimeClass* runtimeClass = ClassRegistry::find(classToCreate);
    if (!runtimeClass)
        throw ArchiveException(
            ArchiveException::badClass, format(L"The stored class %s is not known", classToCreate), BAD_CLASS_FILE);
    DepthGuard depth(*this, RestoreSchema::No);
    readInto(createObject(*runtimeClass), ownership, slot);
    closeElement(tag.name);
}

} // namespace ostrel
