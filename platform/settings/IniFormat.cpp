/*
 * Reads and writes settings as INI text, with keys of the form "section/name" in memory. parse()
 * first gathers the raw lines of each section, then splits them into keys and values; write()
 * groups the keys by section again and escapes them so that parse() can read them back. Values
 * stay in their written form, in which a leading '@' marks a typed value and "@@" a plain text
 * that starts with '@'. fromText() and toText() convert between that form and plain text, so
 * callers should not put raw text into a Value themselves.
 */
#include "platform/settings/IniFormat.h"

#include "base/Utf.h"

#include <algorithm>
#include <cstdint>
#include <optional>

namespace ostrel::settings::ini {

namespace {

constexpr std::string_view HEX_DIGITS = "0123456789ABCDEF";

// The range from tab to carriage return takes in both line breaks, so skipping spaces also skips
// empty lines.
bool isSpace(char ch) { return ch == ' ' || (ch >= '\t' && ch <= '\r'); }
bool isSpecial(char ch) { return ch == '\n' || ch == '\r' || ch == '"' || ch == ';' || ch == '=' || ch == '\\'; }

// One logical line from `pos`: a key line ends at a line break or ';' outside quotes, a
// backslash escapes the next character (a line break too); a line starting with ';' is a comment
// and skipped. `equals` is the first '=' outside quotes, or npos.
bool nextLine(std::string_view data, std::size_t& pos, std::size_t& start, std::size_t& length, std::size_t& equals)
{
    const std::size_t size = data.size();
    bool inQuotes = false;
    equals = std::string_view::npos;
    start = pos;
    while (start < size && isSpace(data[start]))
        ++start;
    std::size_t i = start;
    while (i < size) {
        char ch = data[i];
        while (!isSpecial(ch)) {
            // Data that ends inside a run of plain characters ends the line too, so the last line
            // needs no line break.
            if (++i == size)
                goto done;
            ch = data[i];
        }
        ++i;
        if (ch == '=') {
            if (!inQuotes && equals == std::string_view::npos)
                equals = i - 1;
        } else if (ch == '\n' || ch == '\r') {
            if (i == start + 1) {
                ++start;
            } else if (!inQuotes) {
                --i;
                goto done;
            }
        } else if (ch == '\\') {
            if (i < size) {
                // The escaped character is stepped over unseen, so an escaped quote does not
                // switch inQuotes. A two-character line break counts as one.
                const char escaped = data[i++];
                if (i < size) {
                    const char after = data[i];
                    if ((escaped == '\n' && after == '\r') || (escaped == '\r' && after == '\n'))
                        ++i;
                }
            }
        } else if (ch == '"') {
            // Line breaks and ';' do not end the line while this is set, so a quote left open
            // takes in the lines that follow, up to the next quote or the end of the data.
            inQuotes = !inQuotes;
        } else { // ';'
            if (i == start + 1) {
                while (i < size && data[i] != '\n' && data[i] != '\r')
                    ++i;
                while (i < size && isSpace(data[i]))
                    ++i;
                // The line starts anew behind the comment. If the data ends there, start equals i,
                // the length is 0 and the false result ends the caller's loop.
                start = i;
            } else if (!inQuotes) {
                // The ';' stays unread: "a=1;note" gives the line "a=1", and the next call begins
                // at ';' and skips the note as a comment.
                --i;
                goto done;
            }
        }
    }
done:
    pos = i;
    length = i - start;
    return length > 0;
}

int hexValue(char ch)
{
    if (ch >= '0' && ch <= '9')
        return ch - '0';
    if (ch >= 'a' && ch <= 'f')
        return ch - 'a' + 10;
    if (ch >= 'A' && ch <= 'F')
        return ch - 'A' + 10;
    return -1;
}

// Bytes of the file as text: UTF-8, a byte that is none a replacement character.
void appendDecoded(std::wstring& out, std::string_view bytes)
{
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto* begin = reinterpret_cast<const std::uint8_t*>(bytes.data() + i);
        const auto lead = *begin;
        // The lead byte gives the length of the sequence. Bytes 0x80 to 0xC1 get 2 here but cannot
        // start a sequence, and the range test below refuses them.
        const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        if (lead < 0x80) {
            out += static_cast<wchar_t>(lead);
            ++i;
        } else if (lead >= 0xC2 && lead <= 0xF4 && i + length <= bytes.size()
            && isLegalUTF8Sequence(begin, begin + length)) {
            // The mask keeps the lead's payload bits, and each further byte adds six: E2 82 AC
            // gives 2, then 0x82, then 0x20AC.
            char32_t code = lead & (0xFF >> (length + 1));
            for (std::size_t k = 1; k < length; ++k)
                code = (code << 6) | (begin[k] & 0x3F);
            out += static_cast<wchar_t>(code);
            i += length;
        } else {
            // One byte is replaced and decoding resumes at the next, so a damaged character does
            // not swallow the valid text behind it.
            out += L'\xFFFD';
            ++i;
        }
    }
}

// A name as written: letters, digits, '_', '-' and '.' as they are, '/' as '\', others "%XX" or
// "%UXXXX".
void appendEscapedKey(std::string& out, std::wstring_view key)
{
    for (const wchar_t wide : key) {
        const auto ch = static_cast<std::uint32_t>(wide);
        if (ch == '/') {
            out += '\\';
        } else if ((ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') || ch == '_'
            || ch == '-' || ch == '.') {
            out += static_cast<char>(ch);
        } else if (ch <= 0xFF) {
            out += '%';
            out += HEX_DIGITS[ch / 16];
            out += HEX_DIGITS[ch % 16];
        } else {
            // Beyond the 16-bit units the format knows, each unit of the pair is written.
            for (const char16_t unit : toUtf16(std::wstring_view(&wide, 1))) {
                out += "%U";
                for (int shift = 12; shift >= 0; shift -= 4)
                    out += HEX_DIGITS[(unit >> shift) & 0xF];
            }
        }
    }
}

// Reverses appendEscapedKey and adds to out, which may already hold a section prefix. Bytes that
// are not escaped are decoded as UTF-8.
void appendUnescapedKey(std::wstring& out, std::string_view key)
{
    std::size_t i = 0;
    while (i < key.size()) {
        const char ch = key[i];
        if (ch == '\\') {
            out += L'/';
            ++i;
            continue;
        }
        // A '%' as the last character has nothing to escape and goes into the plain run, which
        // therefore looks for its end from i + 1.
        if (ch != '%' || i + 1 == key.size()) {
            std::size_t end = i + 1;
            while (end < key.size() && key[end] != '\\' && key[end] != '%')
                ++end;
            appendDecoded(out, key.substr(i, end - i));
            i = end;
            continue;
        }
        std::size_t first = i + 1;
        std::size_t digits = 2;
        if (key[first] == 'U') {
            ++first;
            digits = 4;
        }
        int code = 0;
        // The length is tested before a digit is read, so a cut-off escape at the end of the key
        // does not read past it.
        bool ok = first + digits <= key.size();
        for (std::size_t k = 0; ok && k < digits; ++k) {
            const int digit = hexValue(key[first + k]);
            ok = digit >= 0;
            code = code * 16 + digit;
        }
        // For a broken escape the '%' alone is taken as text and reading goes on right behind it:
        // "%zz" stays "%zz".
        if (!ok) {
            out += L'%';
            ++i;
            continue;
        }
        out += static_cast<wchar_t>(code);
        i = first + digits;
    }
}

// Cuts blanks from the end, but never below limit characters; the caller uses this to protect
// blanks that came from an escape or from quotes.
void chopTrailingSpaces(std::wstring& text, std::size_t limit)
{
    while (text.size() > limit && (text.back() == L' ' || text.back() == L'\t'))
        text.pop_back();
}

// A value's text: C escapes, quotes, and commas outside quotes making a list.
Value unescapeValue(std::string_view str)
{
    Value value;
    std::wstring current;
    bool inQuotes = false;
    bool quoted = false;
    std::size_t i = 0;
    const std::size_t to = str.size();
    const auto skipSpaces = [&] {
        while (i < to && (str[i] == ' ' || str[i] == '\t'))
            ++i;
    };
    skipSpaces();
    // The first chopLimit characters of current are kept from chopping. In "x\t" followed by two
    // blanks, the escaped tab sets it to 2, so the blanks go and the tab stays.
    std::size_t chopLimit = 0;
    while (i < to) {
        const char ch = str[i];
        if (ch == '\\') {
            if (++i >= to) {
                // A backslash ending the value: what came before stays as it is.
                quoted = true;
                break;
            }
            const char code = str[i++];
            // The two tables pair by position: the character found at an index in FROM becomes the
            // one at the same index in INTO, so they must change together.
            static constexpr std::string_view FROM = "abfnrtv\"?'\\";
            static constexpr std::wstring_view INTO = L"\a\b\f\n\r\t\v\"?'\\";
            if (const auto at = FROM.find(code); at != std::string_view::npos) {
                current += INTO[at];
                chopLimit = current.size();
                continue;
            }
            if (code == 'x' || (code >= '0' && code <= '7')) {
                const int base = code == 'x' ? 16 : 8;
                std::uint32_t number = code == 'x' ? 0 : static_cast<std::uint32_t>(code - '0');
                // "\x" without a hexadecimal digit behind it adds nothing to the value.
                if (code == 'x' && (i >= to || hexValue(str[i]) < 0)) {
                    chopLimit = current.size();
                    continue;
                }
                // Takes as many digits as follow, with no upper count: "\x41" is 'A', but "\x41b"
                // is the single unit 0x41B. appendEscapedText escapes a following digit for this
                // reason.
                while (i < to) {
                    const int digit = hexValue(str[i]);
                    if (digit < 0 || digit >= base)
                        break;
                    number = number * static_cast<std::uint32_t>(base) + static_cast<std::uint32_t>(digit);
                    ++i;
                }
                // One 16-bit unit, as the format has always had it.
                current += static_cast<wchar_t>(number & 0xFFFF);
                chopLimit = current.size();
                continue;
            }
            // A backslash before a line break joins the lines, and the second half of a
            // two-character break goes with it. Other unknown escapes are dropped together with
            // their character.
            if ((code == '\n' || code == '\r') && i < to && (str[i] == '\n' || str[i] == '\r') && str[i] != code)
                ++i;
            chopLimit = current.size();
        } else if (ch == '"') {
            ++i;
            quoted = true;
            inQuotes = !inQuotes;
            if (!inQuotes) {
                // Blanks behind a closing quote are not part of the value, while those inside the
                // quotes are now covered by chopLimit.
                skipSpaces();
                chopLimit = current.size();
            }
        } else if (ch == ',' && !inQuotes) {
            // A part that had quotes keeps its trailing blanks. For "a, b", c with quotes around
            // the first part, the parts are "a, b" and "c".
            if (!quoted)
                chopTrailingSpaces(current, chopLimit);
            value.isList = true;
            value.parts.push_back(std::move(current));
            // A moved-from string has no defined content, so it is emptied before the next part is
            // built.
            current.clear();
            quoted = false;
            ++i;
            skipSpaces();
            chopLimit = 0;
        } else {
            // The search starts behind the current character, as that may be a comma inside
            // quotes, which is plain text and must still advance i.
            std::size_t end = i + 1;
            while (end < to && str[end] != '\\' && str[end] != '"' && str[end] != ',')
                ++end;
            appendDecoded(current, str.substr(i, end - i));
            i = end;
        }
    }
    if (!quoted)
        chopTrailingSpaces(current, chopLimit);
    // The last part is added even when it is empty, so the result has at least one part: an empty
    // value gives one empty part, and "a," gives "a" and an empty one.
    value.parts.push_back(std::move(current));
    return value;
}

bool startsWith(std::wstring_view text, std::wstring_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// Typed values this format knows ("@ByteArray(...)" and the like): kept as written.
bool isTyped(std::wstring_view text)
{
    // Without the closing bracket no typed form applies. This also makes sure that the cut of one
    // character from the end below finds that bracket.
    if (text.size() < 2 || text.back() != L')')
        return false;
    if (text == L"@Invalid()" || startsWith(text, L"@ByteArray(") || startsWith(text, L"@Variant(")
        || startsWith(text, L"@DateTime(") || startsWith(text, L"@String("))
        return true;
    // "@Rect(x y w h)", "@Size(w h)", "@Point(x y)": with their number of arguments only.
    for (const auto& [name, arguments] : { std::pair { std::wstring_view(L"@Rect("), 4 },
             std::pair { std::wstring_view(L"@Size("), 2 }, std::pair { std::wstring_view(L"@Point("), 2 } }) {
        if (!startsWith(text, name))
            continue;
        const std::wstring_view inside = text.substr(name.size(), text.size() - name.size() - 1);
        // Counts words, not numbers: "@Size(3 4)" has two and is typed, whereas "@Size(3)" has one
        // and is treated as plain text.
        int count = 0;
        bool inWord = false;
        for (const wchar_t ch : inside) {
            const bool space = ch == L' ';
            if (!space && !inWord)
                ++count;
            inWord = !space;
        }
        return count == arguments;
    }
    return false;
}

// A text read from the file in the form it is written again: an '@' the format does not know
// starts a plain text, which is written "@@".
std::wstring canonical(std::wstring text)
{
    // "@home" becomes "@@home", while "@@home" and "@Size(3 4)" stay as they are, so a second pass
    // changes nothing.
    if (!text.empty() && text[0] == L'@' && !startsWith(text, L"@@") && !isTyped(text))
        text.insert(0, 1, L'@');
    return text;
}

void appendEscapedText(std::string& out, std::wstring_view text)
{
    const std::size_t start = out.size();
    bool needsQuotes = false;
    bool escapeNextIfDigit = false;
    // In these two forms each unit from 0x7F up is written as a hexadecimal escape instead of
    // UTF-8, so that 0xE9 gives "\xe9".
    const bool raw = startsWith(text, L"@ByteArray(") || startsWith(text, L"@Variant(");
    const auto appendHex = [&out](std::uint32_t ch) {
        out += "\\x";
        std::string digits;
        do {
            // The lowest digit comes out first, so each one is put in front. There is no padding:
            // 0x1B gives "\x1b" and 1 gives "\x1".
            digits.insert(digits.begin(), static_cast<char>(std::tolower(HEX_DIGITS[ch % 16])));
            ch /= 16;
        } while (ch);
        out += digits;
    };
    for (const wchar_t wide : text) {
        const auto ch = static_cast<std::uint32_t>(wide);
        // Read back without quotes, ';' would end the line and ',' would start another list part.
        if (ch == ';' || ch == ',' || ch == '=')
            needsQuotes = true;
        // The reader takes every digit behind an escape, so a hexadecimal digit right after one is
        // escaped too: the unit 1 followed by 'b' gives "\x1\x62". The flag stays set, as the new
        // escape has the same effect on the next character.
        if (escapeNextIfDigit && hexValue(static_cast<char>(ch < 0x80 ? ch : 0)) >= 0) {
            appendHex(ch);
            continue;
        }
        escapeNextIfDigit = false;
        switch (ch) {
        case '\0':
            out += "\\0";
            escapeNextIfDigit = true;
            break;
        case '\a':
            out += "\\a";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\v':
            out += "\\v";
            break;
        case '"':
        case '\\':
            out += '\\';
            out += static_cast<char>(ch);
            break;
        default:
            if (ch <= 0x1F || (ch >= 0x7F && raw)) {
                appendHex(ch);
                escapeNextIfDigit = true;
            } else if (ch < 0x80) {
                out += static_cast<char>(ch);
            } else {
                appendUtf8(out, static_cast<char32_t>(ch));
            }
        }
    }
    // The reader drops blanks at either end of an unquoted value. The size test guards back() and
    // out[start] when the text added nothing.
    if (needsQuotes || (out.size() > start && (out[start] == ' ' || out.back() == ' '))) {
        // Inserted at start, not at 0, because out already holds everything written before this
        // value.
        out.insert(start, 1, '"');
        out += '"';
    }
}

void appendEscapedValue(std::string& out, const Value& value)
{
    for (std::size_t i = 0; i < value.parts.size(); ++i) {
        if (i != 0)
            out += ", ";
        appendEscapedText(out, value.parts[i]);
    }
}

// The keys of one section's lines, named "<prefix>name".
bool parseSection(std::string_view data, const std::wstring& prefix, Keys& keys)
{
    bool ok = true;
    std::size_t pos = 0, start = 0, length = 0, equals = 0;
    while (nextLine(data, pos, start, length, equals)) {
        // A line without '=' is skipped and makes the result false, but the remaining lines are
        // still read.
        if (equals == std::string_view::npos) {
            if (data[start] != ';')
                ok = false;
            continue;
        }
        // Blanks before '=' do not belong to the name. For "a = 1" the name is "a" and the value
        // text is " 1", whose leading blank unescapeValue skips.
        std::size_t keyEnd = equals;
        while (keyEnd > start && (data[keyEnd - 1] == ' ' || data[keyEnd - 1] == '\t'))
            --keyEnd;
        std::wstring key = prefix;
        appendUnescapedKey(key, data.substr(start, keyEnd - start));
        Value value = unescapeValue(data.substr(equals + 1, start + length - equals - 1));
        for (std::wstring& part : value.parts)
            part = canonical(std::move(part));
        // A name given twice has its last value.
        keys[std::move(key)] = std::move(value);
    }
    return ok;
}

} // namespace

// Broken input is not refused: wellFormed turns false and whatever could be read is returned.
Keys parse(std::string_view bytes, bool& wellFormed)
{
    wellFormed = true;
    // A section's lines, those of a section named twice together.
    std::map<std::wstring, std::string> sections;
    std::wstring current;
    // A byte order mark is skipped, but such a file is reported as not well formed, as it has
    // always been (the desktop program's settings never start with one).
    std::size_t pos = 0;
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF") {
        pos = 3;
        wellFormed = false;
    }
    std::size_t sectionStart = pos, start = 0, length = 0, equals = 0;
    // Adds the raw text since the last header to the current section. The line break between two
    // pieces keeps the last line of one from running into the first line of the next.
    const auto flush = [&](std::size_t end) {
        std::string& data = sections[current];
        if (!data.empty())
            data += '\n';
        data.append(bytes.substr(sectionStart, end - sectionStart));
    };
    while (nextLine(bytes, pos, start, length, equals)) {
        if (bytes[start] == '[') {
            flush(start);
            const std::size_t close = bytes.find(']', start);
            std::string_view name;
            // The ']' counts only within this header's own line. Without it the rest of the line
            // is the name, and the file is reported as not well formed.
            if (close == std::string_view::npos || close >= start + length) {
                wellFormed = false;
                name = bytes.substr(start + 1, length - 1);
            } else {
                name = bytes.substr(start + 1, close - start - 1);
            }
            while (!name.empty() && isSpace(name.front()))
                name.remove_prefix(1);
            while (!name.empty() && isSpace(name.back()))
                name.remove_suffix(1);
            const auto lower = [](std::string_view text) {
                std::string result(text);
                std::transform(result.begin(), result.end(), result.begin(),
                    [](char ch) { return static_cast<char>(std::tolower(static_cast<unsigned char>(ch))); });
                return result;
            };
            current.clear();
            // "[General]" in any letter case holds the keys without a section and gets an empty
            // prefix, while "[%General]" stands for a section really named General, whose keys
            // start with "General/".
            if (lower(name) != "general") {
                if (lower(name) == "%general")
                    appendDecoded(current, name.substr(1));
                else
                    appendUnescapedKey(current, name);
                current += L'/';
            }
            // Text from here on belongs to the new section, so the header line itself never
            // reaches parseSection.
            sectionStart = pos;
        }
    }
    // No header follows the last section, so its lines are added here.
    flush(bytes.size());

    Keys keys;
    // Sections are read in the order of their prefixes, not of the file, and this decides which
    // value stays when two sections give the same full key.
    for (const auto& [prefix, data] : sections) {
        if (!parseSection(data, prefix, keys))
            wellFormed = false;
    }
    return keys;
}

std::string write(const Keys& keys)
{
    struct Section {
        // Views and pointers into the caller's keys: nothing is copied, so they hold only while
        // keys is unchanged.
        std::vector<std::pair<std::wstring_view, const Value*>> keys;
    };
    std::map<std::wstring, Section> sections;
    for (const auto& [key, value] : keys) {
        // Only the first '/' splits off the section: "Main/pos/x" goes to "[Main]" as "pos\x". A
        // key without '/' goes to the section with the empty name.
        const std::size_t slash = key.find(L'/');
        const std::wstring section = slash == std::wstring::npos ? std::wstring() : key.substr(0, slash);
        const std::wstring_view name
            = slash == std::wstring::npos ? std::wstring_view(key) : std::wstring_view(key).substr(slash + 1);
        sections[section].keys.emplace_back(name, &value);
    }
    // By name, as 16-bit units compare.
    std::vector<std::pair<std::u16string, const std::wstring*>> order;
    // The pointers refer to keys of the map, which do not move. The empty name sorts first, so
    // "[General]" leads the file when there is one.
    for (const auto& [name, section] : sections)
        order.emplace_back(toUtf16(name), &name);
    std::sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first < b.first; });

    std::string out;
    for (std::size_t i = 0; i < order.size(); ++i) {
        const std::wstring& name = *order[i].second;
        if (i != 0)
            out += '\n';
        std::string header;
        appendEscapedKey(header, name);
        // Compared without letter case, as parse() does; otherwise a section named "general" would
        // lose its prefix when read back.
        std::string lower = header;
        std::transform(lower.begin(), lower.end(), lower.begin(),
            [](char ch) { return static_cast<char>(std::tolower(static_cast<unsigned char>(ch))); });
        if (header.empty())
            out += "[General]";
        else if (lower == "general")
            out += "[%General]";
        else
            out += '[' + header + ']';
        out += '\n';
        Section& section = sections[name];
        // wchar_t order would differ from this one for characters above U+FFFF, whose 16-bit units
        // sort before U+E000.
        std::sort(section.keys.begin(), section.keys.end(),
            [](const auto& a, const auto& b) { return toUtf16(a.first) < toUtf16(b.first); });
        for (const auto& [key, value] : section.keys) {
            appendEscapedKey(out, key);
            out += '=';
            appendEscapedValue(out, *value);
            out += '\n';
        }
    }
    return out;
}

// Makes a value that toText() turns back into the same text. An '@' at the start is doubled, so
// "@home" is stored as "@@home" and "@Size(3 4)" cannot pass for a typed value.
Value fromText(std::wstring_view text)
{
    std::wstring written(text);
    if (written.find(L'\0') != std::wstring::npos)
        written = L"@String(" + written + L")"; // a plain text would end at the NUL
    else if (!written.empty() && written[0] == L'@')
        written.insert(0, 1, L'@');
    return Value { { std::move(written) }, false };
}

// False is returned for "@Invalid()" alone. A list, a value without parts and typed forms with no
// text of their own, such as "@Rect(", give true and an empty text.
bool toText(const Value& value, std::wstring& text)
{
    text.clear();
    if (value.isList || value.parts.empty())
        return true;
    const std::wstring& written = value.parts.front();
    if (written == L"@Invalid()")
        return false;
    if (startsWith(written, L"@@")) {
        text = written.substr(1);
    } else if (startsWith(written, L"@String(")) {
        // Drops the 8 characters of the opening and the closing bracket: "@String(ab)" has 11
        // characters, so 2 are taken from position 8.
        text = written.substr(8, written.size() - 9);
    } else if (startsWith(written, L"@ByteArray(")) {
        // The bytes, read as UTF-8.
        std::string bytes;
        // Each character stands for one byte, and the bytes are decoded together because a UTF-8
        // sequence spans several of them.
        for (const wchar_t ch : std::wstring_view(written).substr(11, written.size() - 12))
            bytes += static_cast<char>(ch & 0xFF);
        appendDecoded(text, bytes);
    } else if (written.empty() || written[0] != L'@') {
        text = written;
    }
    return true;
}

// Drops leading, repeated and trailing slashes: "//a//b/" becomes "a/b", and "/" becomes empty.
std::wstring normalizedKey(std::wstring_view key)
{
    std::wstring result;
    for (const wchar_t ch : key) {
        if (ch == L'/' && (result.empty() || result.back() == L'/'))
            continue;
        result += ch;
    }
    // One removal is enough, since the loop never lets two slashes stand together.
    if (!result.empty() && result.back() == L'/')
        result.pop_back();
    return result;
}

} // namespace ostrel::settings::ini
