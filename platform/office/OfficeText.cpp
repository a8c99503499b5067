/*
 * Draws the plain text out of Word and PowerPoint documents held in memory. openXmlText opens the
 * newer zipped formats through minizip, notes where the parts with text lie, puts them in order,
 * then unpacks each within the limits and passes it to partText, which gathers the text runs.
 * binaryText leaves the older binary formats to command line tools working on a temporary copy.
 * What cannot be read costs its own part or gives an empty text, with the reason logged in some
 * cases.
 */
#include "platform/office/OfficeText.h"

#include "platform/office/TextTool.h"

#include "base/GenericException.h"
#include "base/Logging.h"
#include "base/TempFile.h"
#include "base/Text.h"
#include "base/Utf.h"

#include <minizip/unzip.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

namespace ostrel::office {

namespace {

log4cpp::Category& officeTextLog = logCategory("OfficeText");

// --- a zip read from memory through minizip's file functions ---

struct MemoryStream {
    // Belongs to the caller and must outlive the stream.
    std::string_view bytes;
    // Never beyond bytes.size(); readMemory and seekMemory count on that when they subtract.
    std::size_t position = 0;
};

// Hands back `opaque`, the MemoryStream set in MemoryZip, which minizip then passes to the other
// functions as their stream.
voidpf ZCALLBACK openMemory(voidpf opaque, const void*, int) { return opaque; }

uLong ZCALLBACK readMemory(voidpf, voidpf stream, void* buffer, uLong size)
{
    auto& memory = *static_cast<MemoryStream*>(stream);
    const std::size_t count = std::min<std::size_t>(size, memory.bytes.size() - memory.position);
    std::memcpy(buffer, memory.bytes.data() + memory.position, count);
    memory.position += count;
    return static_cast<uLong>(count);
}

uLong ZCALLBACK writeMemory(voidpf, voidpf, const void*, uLong) { return 0; }

ZPOS64_T ZCALLBACK tellMemory(voidpf, voidpf stream) { return static_cast<MemoryStream*>(stream)->position; }

long ZCALLBACK seekMemory(voidpf, voidpf stream, ZPOS64_T offset, int origin)
{
    auto& memory = *static_cast<MemoryStream*>(stream);
    ZPOS64_T base = 0;
    if (origin == ZLIB_FILEFUNC_SEEK_CUR)
        base = memory.position;
    else if (origin == ZLIB_FILEFUNC_SEEK_END)
        base = memory.bytes.size();
    // Compared by subtraction so that a huge offset cannot wrap the sum: at position 10 of 100
    // bytes a relative seek of 90 is taken, while 91 is refused and leaves the position alone.
    if (offset > memory.bytes.size() - base)
        return -1;
    memory.position = static_cast<std::size_t>(base + offset);
    return 0;
}

int ZCALLBACK closeMemory(voidpf, voidpf) { return 0; }
int ZCALLBACK errorMemory(voidpf, voidpf) { return 0; }

// minizip holds the address of m_stream while the archive is open, so the object must stay where
// it was built.
class MemoryZip {
public:
    explicit MemoryZip(std::string_view bytes)
        : m_stream { bytes, 0 }
    {
        zlib_filefunc64_def functions { openMemory, readMemory, writeMemory, tellMemory, seekMemory, closeMemory,
            errorMemory, &m_stream };
        // openMemory ignores the name. minizip copies `functions`, so the local may go; a null
        // result means no zip could be opened.
        m_zip = unzOpen2_64("", &functions);
    }
    MemoryZip(const MemoryZip&) = delete;
    MemoryZip& operator=(const MemoryZip&) = delete;
    ~MemoryZip()
    {
        if (m_zip)
            unzClose(m_zip);
    }
    [[nodiscard]] unzFile get() const { return m_zip; }

private:
    MemoryStream m_stream;
    unzFile m_zip = nullptr;
};

// The unpacked bytes of the current entry, never more than `room`; nullopt when it cannot be read
// or holds more than that.
std::optional<std::string> readEntry(unzFile zip, std::size_t room)
{
    if (unzOpenCurrentFile(zip) != UNZ_OK)
        return std::nullopt;
    std::string bytes;
    std::array<char, 65536> block {};
    bool failed = false;
    for (;;) {
        const int got = unzReadCurrentFile(zip, block.data(), static_cast<unsigned>(block.size()));
        if (got < 0) {
            failed = true;
            break;
        }
        if (got == 0)
            break;
        // Counts the bytes really unpacked, not the size the archive declares. With a room of
        // 100000, a first block of 65536 leaves 34464, and a second of 40000 drops the whole
        // entry; exactly `room` bytes still pass.
        if (static_cast<std::size_t>(got) > room - bytes.size()) {
            logWarn(officeTextLog, L"A part of the document unpacks to more than %d bytes: left out",
                static_cast<long>(room));
            failed = true;
            break;
        }
        bytes.append(block.data(), static_cast<std::size_t>(got));
    }
    // Closing an entry read to its end also reports a wrong checksum, so a damaged part is
    // dropped.
    if (unzCloseCurrentFile(zip) != UNZ_OK)
        failed = true;
    if (failed)
        return std::nullopt;
    return bytes;
}

// The slide number of "ppt/slides/slideN.xml"; nullopt for every other name.
std::optional<unsigned> slideNumber(std::string_view name)
{
    constexpr std::string_view PREFIX = "ppt/slides/slide";
    constexpr std::string_view SUFFIX = ".xml";
    if (!name.starts_with(PREFIX) || !name.ends_with(SUFFIX) || name.size() <= PREFIX.size() + SUFFIX.size())
        return std::nullopt;
    const std::string_view digits = name.substr(PREFIX.size(), name.size() - PREFIX.size() - SUFFIX.size());
    unsigned number = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    // Refuses leftovers, as in "slide1a.xml", and numbers too large for unsigned.
    if (error != std::errc() || end != digits.data() + digits.size())
        return std::nullopt;
    return number;
}

// --- the text runs of one XML part ---

void appendEntity(std::string_view entity, std::string& out)
{
    if (entity == "lt")
        out += '<';
    else if (entity == "gt")
        out += '>';
    else if (entity == "amp")
        out += '&';
    else if (entity == "quot")
        out += '"';
    else if (entity == "apos")
        out += '\'';
    else if (entity.size() > 1 && entity.front() == '#') {
        const bool hex = entity[1] == 'x' || entity[1] == 'X';
        const std::string_view digits = entity.substr(hex ? 2 : 1);
        std::uint32_t code = 0;
        const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), code, hex ? 16 : 10);
        // "#x41" and "#65" both give "A"; zero, surrogates and values above 0x10FFFF add nothing,
        // as an unknown entity name does.
        if (error == std::errc() && end == digits.data() + digits.size() && code != 0 && code <= 0x10FFFF
            && (code < 0xD800 || code > 0xDFFF))
            appendUtf8(out, static_cast<char32_t>(code));
    }
}

void appendDecoded(std::string_view text, std::string& out)
{
    while (!text.empty()) {
        const std::size_t amp = text.find('&');
        out.append(text.substr(0, amp));
        if (amp == std::string_view::npos)
            return;
        const std::size_t semicolon = text.find(';', amp);
        // An ampersand with no semicolon within the next 12 characters starts no entity and stays
        // as it is: "AT&T" comes out unchanged. The scan resumes right after it, so a real entity
        // further on is still found.
        if (semicolon == std::string_view::npos || semicolon - amp > 12) {
            out += '&';
            text.remove_prefix(amp + 1);
            continue;
        }
        appendEntity(text.substr(amp + 1, semicolon - amp - 1), out);
        text.remove_prefix(semicolon + 1);
    }
}

// The qualified name of the tag that starts at `at` (just after '<'), and whether it closes itself.
struct Tag {
    // A view into the XML, which must outlive the tag.
    std::string_view name;
    bool closing = false;
    bool empty = false;
    std::size_t end = 0; // just after '>'
};

std::optional<Tag> readTag(std::string_view xml, std::size_t at)
{
    const std::size_t close = xml.find('>', at);
    if (close == std::string_view::npos)
        return std::nullopt;
    Tag tag;
    tag.end = close + 1;
    std::string_view inside = xml.substr(at, close - at);
    if (inside.starts_with('/')) {
        tag.closing = true;
        inside.remove_prefix(1);
    }
    if (inside.ends_with('/'))
        tag.empty = true;
    // The name ends at the first blank or slash and is later compared whole, so "w:tab" is not
    // taken for "w:t", while "w:t" with attributes is.
    tag.name = inside.substr(0, inside.find_first_of(" \t\r\n/"));
    return tag;
}

// The text inside every `textTag` element of the part, a line feed after each `paragraphTag`.
std::string partText(std::string_view xml, std::string_view textTag, std::string_view paragraphTag)
{
    std::string out;
    std::size_t at = 0;
    std::size_t textStart = std::string_view::npos; // where the open run's text starts
    while ((at = xml.find('<', at)) != std::string_view::npos) {
        // Comments, processing instructions and CDATA carry no runs of their own here.
        if (xml.substr(at).starts_with("<!--")) {
            const std::size_t end = xml.find("-->", at + 4);
            if (end == std::string_view::npos)
                break;
            at = end + 3;
            continue;
        }
        const std::optional<Tag> tag = readTag(xml, at + 1);
        if (!tag)
            break;
        // A self-closing text tag has no end tag to wait for, so it must not open a run.
        if (tag->name == textTag && !tag->closing && !tag->empty)
            textStart = tag->end;
        else if (tag->name == textTag && tag->closing && textStart != std::string_view::npos) {
            // For "<w:p><w:t>a &lt; b</w:t></w:p>" this adds "a < b", and the closing paragraph
            // tag then adds the line feed.
            appendDecoded(xml.substr(textStart, at - textStart), out);
            textStart = std::string_view::npos;
        } else if (tag->name == paragraphTag && tag->closing)
            out += '\n';
        at = tag->end;
    }
    return out;
}

} // namespace

std::wstring openXmlText(std::string_view zipBytes, DocumentKind kind, const ZipLimits& limits)
{
    MemoryZip zip(zipBytes);
    if (!zip.get()) {
        logInfo(officeTextLog, L"The document is no zip: no text");
        return {};
    }
    unz_global_info64 global {};
    if (unzGetGlobalInfo64(zip.get(), &global) != UNZ_OK)
        return {};
    if (global.number_entry > limits.entries) {
        logWarn(officeTextLog, L"The document has %d entries, more than %d: no text",
            static_cast<long>(global.number_entry), static_cast<long>(limits.entries));
        return {};
    }
    // The parts holding the text, with their place in the document's order.
    std::vector<std::pair<unsigned, unz64_file_pos>> parts;
    std::size_t seen = 0;
    for (int status = unzGoToFirstFile(zip.get()); status == UNZ_OK && seen < limits.entries;
         status = unzGoToNextFile(zip.get()), ++seen) {
        // One byte less is offered than the zeroed array holds, so a name cut short still ends in
        // a terminator.
        std::array<char, 512> name {};
        unz_file_info64 info {};
        if (unzGetCurrentFileInfo64(
                zip.get(), &info, name.data(), static_cast<uLong>(name.size() - 1), nullptr, 0, nullptr, 0)
            != UNZ_OK)
            break;
        const std::string_view entry(name.data());
        std::optional<unsigned> order;
        if (kind == DocumentKind::Word && entry == "word/document.xml")
            order = 0;
        else if (kind == DocumentKind::PowerPoint)
            order = slideNumber(entry);
        // Positions are kept so that the parts can be visited again in another order than the
        // archive's.
        unz64_file_pos position {};
        if (order && unzGetFilePos64(zip.get(), &position) == UNZ_OK)
            parts.emplace_back(*order, position);
    }
    // Sorted by number, not by name: slides stored as 1, 10, 2 are read as 1, 2, 10. Equal numbers
    // keep the archive's order.
    std::stable_sort(
        parts.begin(), parts.end(), [](const auto& left, const auto& right) { return left.first < right.first; });
    const std::string_view textTag = kind == DocumentKind::Word ? "w:t" : "a:t";
    const std::string_view paragraphTag = kind == DocumentKind::Word ? "w:p" : "a:p";
    std::string text;
    std::size_t unpacked = 0;
    for (auto& [order, position] : parts) {
        if (unzGoToFilePos64(zip.get(), &position) != UNZ_OK)
            continue;
        // The smaller of the two limits: with 10 per entry and 25 in total, 20 bytes already
        // unpacked leave 5. No entry exceeds its room, so the subtraction cannot wrap.
        const std::size_t room = std::min(limits.entryBytes, limits.totalBytes - unpacked);
        const std::optional<std::string> xml = readEntry(zip.get(), room);
        if (!xml)
            continue;
        unpacked += xml->size();
        text += partText(*xml, textTag, paragraphTag);
        if (unpacked >= limits.totalBytes)
            break;
    }
    return fromUtf8(text);
}

std::wstring binaryText(std::string_view bytes, DocumentKind kind)
{
    try {
        // The tools read a file: a private copy of the document, removed when done.
        TempFile copy(kind == DocumentKind::Word ? "doc" : "ppt");
        copy.write(bytes);
        const std::string path = copy.path().string();
        std::vector<std::vector<std::string>> tools;
        if (kind == DocumentKind::Word) {
            // The options ask for UTF-8, which fromUtf8 below relies on; "-w" keeps catdoc from
            // wrapping long lines.
            tools.push_back({ "catdoc", "-d", "utf-8", "-w", path });
            tools.push_back({ "antiword", "-m", "UTF-8.txt", path });
        } else {
            tools.push_back({ "catppt", "-d", "utf-8", path });
        }
        // Tried in order until one answers, so antiword runs only when catdoc gave nothing. `copy`
        // must live until then, as the tools read its path.
        for (const auto& tool : tools)
            if (std::optional<std::string> text = runTextTool(tool))
                return fromUtf8(*text);
    } catch (const GenericException& error) {
        logWarn(officeTextLog, L"Could not read the document: %s", error.getMessage());
    }
    return {};
}

} // namespace ostrel::office
