#pragma once
// The XML form of the archive: the same named, typed operations as CXArchive, written as UTF-8
// text with one element per named value, and read back by a sequential scanner (not an XML
// parser) that expects elements in the order the objects ask for them. An element that is not
// the one asked for counts as absent and its value keeps its default; white space and CR bytes
// inside string values are kept exactly; names match by prefix, as stored files rely on.
//
// Differences from the binary form that callers see: integers that are 0 are not written (and
// read back as 0), doubles lose their fraction ("%.0f"), control characters other than TAB, LF
// and CR become spaces, objects are not numbered (an object written twice is read as two
// objects), and the object schema stays at the version of the last object element read.
// wchar_t, char, unsigned short, float and the 64-bit integers keep the binary behaviour: their
// raw little-endian bytes go into the text.

#include "core/archive/CXArchive.h"

#include <string>
#include <string_view>
#include <vector>

namespace ostrel {

class CXMLArchive : public CXArchive {
public:
    CXMLArchive(ByteStream& stream, ArchiveMode mode, std::size_t bufferSize = DEFAULT_BUFFER_SIZE);
    ~CXMLArchive() override;

    using CXArchive::in;
    using CXArchive::out;

    static log4cpp::Category& log;

    CXArchive& out(std::wstring_view name, const std::vector<std::uint8_t>& bytes) override;
    CXArchive& out(std::wstring_view name, const std::vector<std::wstring>& strings) override;
    CXArchive& out(const Header& header) override;
    CXArchive& out(Persistent* object) override;
    CXArchive& out(const char* className, Persistent* object) override;
    CXArchive& out(std::wstring_view name, Persistent& object) override;
    CXArchive& out(std::wstring_view name, const CFileTime& value) override;
    CXArchive& out(std::wstring_view name, const CTime& value) override;
    CXArchive& out(std::wstring_view name, bool value) override;
    CXArchive& out(std::wstring_view name, std::uint32_t value) override;
    CXArchive& out(std::wstring_view name, std::int16_t value) override;
    CXArchive& out(std::wstring_view name, std::int32_t value) override;
    CXArchive& out(std::wstring_view name, double value) override;
    CXArchive& out(std::wstring_view name, std::uint8_t value) override;
    CXArchive& out(std::wstring_view name, const std::wstring& value) override;
    void tail() override;
    CXArchive& outBytes(std::wstring_view name, const void* data, std::size_t size) override;
    bool nest(std::wstring_view name) override;
    void unnest() override;

    // Appends the decoded bytes (the array is not cleared first).
    CXArchive& in(std::wstring_view name, std::vector<std::uint8_t>& bytes) override;
    // Appends the stored strings; an absent list leaves the list as it is.
    CXArchive& in(std::wstring_view name, std::vector<std::wstring>& strings) override;
    CXArchive& in(Header& header) override;
    // An absent element leaves the object unread.
    CXArchive& in(std::wstring_view name, Persistent& object) override;
    CXArchive& in(std::wstring_view name, bool& value) override;
    CXArchive& in(std::wstring_view name, CFileTime& value) override;
    CXArchive& in(std::wstring_view name, CTime& value) override;
    CXArchive& in(std::wstring_view name, std::uint32_t& value) override;
    CXArchive& in(std::wstring_view name, std::int16_t& value) override;
    CXArchive& in(std::wstring_view name, std::int32_t& value) override;
    CXArchive& in(std::wstring_view name, double& value) override;
    CXArchive& in(std::wstring_view name, std::uint8_t& value) override;
    CXArchive& in(std::wstring_view name, std::wstring& value) override;
    CXArchive& in(std::wstring_view name, std::string& value) override;
    CXArchive& inBytes(std::wstring_view name, std::vector<std::uint8_t>& data, std::size_t size) override;
    bool hasElement(std::wstring_view name) override;
    bool hasMoreInNest() override;

protected:
    // An opening tag at the read position.
    struct Tag {
        std::string name; // without a self-closing slash
        int version = 0; // the v attribute, 0 without one
        std::size_t end = 0; // offset of the closing '>' from the read position
        bool selfClosing = false;
    };
    // Reads the tag at the read position (after white space) without consuming it.
    [[nodiscard]] Tag peekTag();
    // Consumes a peeked tag; an empty element is turned into its closing tag, left to be read.
    void consumeTag(const Tag& tag);
    // Consumes the next opening tag when its name begins with `expected` (any tag when expected
    // is empty) and returns true; otherwise leaves it for the next read.
    bool open(std::string_view expected, Tag& tag);
    // Skips white space and as many bytes as "</name>" has, without checking them.
    void closeElement(std::string_view name);
    // Reads past the element whose opening tag is next, its children included.
    void skipElement();
    void eatwhite();
    std::size_t SafeFillBuffer(std::size_t n) { return fillBuffer(n); }
    // The raw bytes of a string element up to its closing tag, entities replaced; false when absent.
    bool readElementText(std::wstring_view name, std::string& text);
    // Writes the value escaped, as UTF-8; element is named in warnings.
    void WriteUTF8(std::wstring_view value, std::string_view element);
    void buff(std::string_view fragment) { writeRaw(fragment.data(), fragment.size()); }
    void indent() { m_indent += '\t'; }
    void outdent()
    {
        if (!m_indent.empty())
            m_indent.pop_back();
    }
    void readObject(std::wstring_view name, const char* className, Ownership ownership, ObjectSlot& slot) override;

private:
    void stringElement(const std::string& element, std::wstring_view value);
    void textElement(const std::string& element, std::string_view text);
    bool nestWhenLoading(std::wstring_view name);
    void objectElement(std::string_view element, Persistent& object);
    [[nodiscard]] bool readTrimmed(std::wstring_view name, std::string& text);

    std::string m_indent;
    std::vector<std::string> m_openElements; // "" for a nest that found nothing
    // Reused by the reads of every element, which would otherwise allocate for each.
    std::string m_nameBuffer;
    std::string m_textBuffer;
};

} // namespace ostrel
