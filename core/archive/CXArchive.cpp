/*
 * Turns typed values into bytes of a stream and back, through one buffer. The out overloads here
 * end in writeRaw, which collects bytes until the buffer is full; the in overloads end in readRaw,
 * which has fillBuffer fetch more when the buffer runs dry. Names are not stored, so values must
 * be read in the order and with the types they were written. A store archive ends with close(),
 * which reports a failed last write by throwing.
 */
#include "core/archive/CXArchive.h"

#include "core/archive/ByteStream.h"
#include "base/CodePage.h"
#include "base/Logging.h"
#include "core/archive/Persistent.h"
#include "base/Utf.h"

#include <algorithm>
#include <cstring>

namespace ostrel {

namespace {

// Strings and arrays are read in steps of this many units, so memory grows only with the data
// actually present, whatever length a (possibly hostile) prefix claims.
constexpr std::size_t READ_CHUNK = 64 * 1024;

} // namespace

log4cpp::Category& CXArchive::log = logCategory("CXArchive");

// The minimum of 16 matters: with an empty buffer readRaw would ask fillBuffer for 0 bytes and
// take the answer 0 for the end of the data.
CXArchive::CXArchive(ByteStream& stream, ArchiveMode mode, std::size_t bufferSize)
    : m_stream(stream)
    , m_mode(mode)
    , m_buffer(std::max<std::size_t>(bufferSize, 16))
{
}

CXArchive::~CXArchive()
{
    // In a load archive m_end counts bytes read ahead, which must not be written back, hence the
    // test of the mode. After a successful close() m_end is 0 and nothing is left to do.
    if (isStoring() && m_end > 0) {
        try {
            flushBuffer();
        } catch (const std::exception& e) {
            // An exception leaving a destructor would end the program, so the failure is only
            // logged.
            logError(log, L"Archive data lost on close: %s", e.what());
        }
    }
}

// The buffer goes out before the stream is flushed, or its bytes would miss that flush. On a load
// archive this does nothing.
void CXArchive::close()
{
    if (isStoring()) {
        flushBuffer();
        m_stream.flush();
    }
}

// The two directions use m_end differently, so a read on a store archive would hand out bytes
// still waiting to be written.
void CXArchive::checkLoading() const
{
    if (!isLoading())
        throw ArchiveException(ArchiveException::writeOnly, L"The archive is open for writing, not for reading");
}

void CXArchive::checkStoring() const
{
    if (!isStoring())
        throw ArchiveException(ArchiveException::readOnly, L"The archive is open for reading, not for writing");
}

void CXArchive::flushBuffer()
{
    if (m_end > 0) {
        m_stream.write(m_buffer.data(), m_end);
        // Reset only after the write succeeded: if the stream throws, the bytes still count as
        // buffered and the destructor tries them again.
        m_end = 0;
    }
}

void CXArchive::writeRaw(const void* data, std::size_t size)
{
    checkStoring();
    if (size == 0)
        return; // an empty vector's data may be null
    // With a 4096-byte buffer holding 4000 bytes, 200 more flush the 4000 and are then buffered. A
    // block of 5000 goes straight to the stream, after the flush so that the byte order holds.
    if (m_end + size > m_buffer.size()) {
        flushBuffer();
        if (size > m_buffer.size()) {
            m_stream.write(data, size);
            return;
        }
    }
    std::memcpy(m_buffer.data() + m_end, data, size);
    m_end += size;
}

// May move or reallocate the buffer, so a pointer taken from readPosition() earlier is invalid
// afterwards. Example: with m_cur 4090, m_end 4096 and n 8, the 6 unread bytes move to the front
// and the stream is asked for up to 4090 more.
std::size_t CXArchive::fillBuffer(std::size_t n)
{
    checkLoading();
    if (available() >= n || m_atEnd)
        return available();
    // Keep the unread bytes, moved to the front, and read behind them.
    if (m_cur > 0) {
        // Line ends must be counted before memmove overwrites the consumed bytes; readLine relies
        // on this total.
        m_linesDropped += static_cast<std::size_t>(std::count(m_buffer.data(), m_buffer.data() + m_cur, '\n'));
        std::memmove(m_buffer.data(), m_buffer.data() + m_cur, available());
        m_end -= m_cur;
        m_cur = 0;
    }
    if (n > m_buffer.size())
        m_buffer.resize(n);
    // Loops because a stream may deliver less than asked. Here m_end < n <= the buffer's size, so
    // the request is never for 0 bytes and a count of 0 does mean the end. m_atEnd then stays set
    // and the stream is not asked again.
    while (m_end < n && !m_atEnd) {
        const std::size_t count = m_stream.read(m_buffer.data() + m_end, m_buffer.size() - m_end);
        m_end += count;
        m_atEnd = count == 0;
    }
    return available();
}

std::size_t CXArchive::readLine() const
{
    return 1 + m_linesDropped + static_cast<std::size_t>(std::count(m_buffer.data(), m_buffer.data() + m_cur, '\n'));
}

void CXArchive::readRaw(void* data, std::size_t size)
{
    checkLoading();
    auto* out = static_cast<char*>(data);
    while (size > 0) {
        // Asking for no more than the buffer's size keeps a large read from growing it; the loop
        // copies it out piece by piece. Bytes copied before endOfFile is thrown stay consumed.
        if (available() == 0 && fillBuffer(std::min(size, m_buffer.size())) == 0)
            throw ArchiveException(ArchiveException::endOfFile, L"The data ends before the value being read");
        const std::size_t count = std::min(size, available());
        std::memcpy(out, readPosition(), count);
        advance(count);
        out += count;
        size -= count;
    }
}

// --- counts and strings ---

void CXArchive::writeCount(std::uint32_t count)
{
    // 65534 takes 2 bytes. 65535 is the escape mark, so that count already needs the long form:
    // the mark and then 32 bits, 6 bytes in all.
    if (count < 0xFFFF) {
        writeValue(static_cast<std::uint16_t>(count));
    } else {
        writeValue(std::uint16_t { 0xFFFF });
        writeValue(count);
    }
}

std::uint32_t CXArchive::readCount()
{
    const auto count = readValue<std::uint16_t>();
    return count != 0xFFFF ? count : readValue<std::uint32_t>();
}

// For a count of 150000 the steps are 65536, 65536 and 18928 units. A false count fails in readRaw
// after at most one step of unused memory has been added to the string.
template <typename String> String CXArchive::readChunked(std::size_t count)
{
    String text;
    while (text.size() < count) {
        const std::size_t step = std::min(count - text.size(), READ_CHUNK);
        const std::size_t at = text.size();
        text.resize(at + step);
        readRaw(text.data() + at, step * sizeof(typename String::value_type));
    }
    return text;
}

std::u16string CXArchive::readUnits(std::size_t count) { return readChunked<std::u16string>(count); }

std::string CXArchive::readNarrow(std::size_t count) { return readChunked<std::string>(count); }

std::wstring CXArchive::readCountedString()
{
    // One byte; 0xFF escapes to 16 bits, where 0xFFFE marks UTF-16 and starts the length over
    // once, and 0xFFFF escapes to 32 bits. Old writers stored 8-bit text without the marker.
    bool wide = false;
    std::uint32_t length = readValue<std::uint8_t>();
    if (length == 0xFF) {
        length = readValue<std::uint16_t>();
        if (length == 0xFFFE) {
            wide = true;
            length = readValue<std::uint8_t>();
            if (length == 0xFF)
                length = readValue<std::uint16_t>();
        }
        // Reached from both forms: the 16-bit length may follow the first 0xFF or the one after
        // the UTF-16 marker.
        if (length == 0xFFFF)
            length = readValue<std::uint32_t>();
    }
    // The length counts 2-byte units here, but single bytes in the 8-bit form below.
    if (wide)
        return fromUtf16(readUnits(length));
    return ansiToWide(readNarrow(length));
}

// --- writing values ---

CXArchive& CXArchive::out(std::wstring_view, const std::vector<std::uint8_t>& bytes)
{
    // Mirrored by the matching in overload; outBytes differs in that it stores no count.
    writeCount(static_cast<std::uint32_t>(bytes.size()));
    writeRaw(bytes.data(), bytes.size());
    return *this;
}

CXArchive& CXArchive::out(std::wstring_view name, const std::vector<std::wstring>& strings)
{
    writeCount(static_cast<std::uint32_t>(strings.size()));
    for (const std::wstring& s : strings)
        out(name, s);
    return *this;
}

// Five 32-bit words, 20 bytes: -1, the three version numbers and 0. The reader must consume all
// five to stay in step.
CXArchive& CXArchive::out(const Header& header)
{
    writeValue(std::int32_t { -1 });
    writeValue(header.major);
    writeValue(header.minor);
    writeValue(header.patch);
    writeValue(std::int32_t { 0 });
    return *this;
}

// Writes the marked UTF-16 form that readCountedString takes apart. On a little-endian machine
// "AB" becomes FF, FE FF, 02, 41 00 42 00.
CXArchive& CXArchive::out(std::wstring_view, const std::wstring& value)
{
    // The length stored is that of the UTF-16 text: a character outside the basic plane counts as
    // two units.
    const std::u16string units = toUtf16(value);
    const std::size_t n = units.size();
    writeValue(std::uint8_t { 0xFF });
    writeValue(std::uint16_t { 0xFFFE });
    if (n < 0xFF) {
        // A length of 300 does not fit here and becomes FF, 2C 01. Lengths from 0xFFFE up take 32
        // bits, so the 16-bit field never holds a marker value.
        writeValue(static_cast<std::uint8_t>(n));
    } else if (n < 0xFFFE) {
        writeValue(std::uint8_t { 0xFF });
        writeValue(static_cast<std::uint16_t>(n));
    } else {
        writeValue(std::uint8_t { 0xFF });
        writeValue(std::uint16_t { 0xFFFF });
        writeValue(static_cast<std::uint32_t>(n));
    }
    writeRaw(units.data(), n * sizeof(char16_t));
    return *this;
}

CXArchive& CXArchive::out(std::wstring_view, const CFileTime& value)
{
    writeValue(value.ticks);
    return *this;
}
// A CTime is its 64-bit count of seconds, 8 bytes, as the platform's archive stored it.
CXArchive& CXArchive::out(std::wstring_view, const CTime& value)
{
    writeValue(value.seconds);
    return *this;
}
// One byte whatever sizeof(bool) is; on reading, any value but 0 counts as true.
CXArchive& CXArchive::out(std::wstring_view, bool value)
{
    writeValue(static_cast<std::uint8_t>(value ? 1 : 0));
    return *this;
}
// The overload chosen fixes the stored width. An int32 read back as int16 would leave 2 bytes to
// be taken for the start of the next value.
CXArchive& CXArchive::out(std::wstring_view, std::uint32_t value)
{
    writeValue(value);
    return *this;
}
CXArchive& CXArchive::out(std::wstring_view, wchar_t value)
{
    writeValue(static_cast<std::uint16_t>(value));
    return *this;
}
CXArchive& CXArchive::out(std::wstring_view, char value)
{
    writeValue(value);
    return *this;
}
CXArchive& CXArchive::out(std::wstring_view, std::int16_t value)
{
    writeValue(value);
    return *this;
}
CXArchive& CXArchive::out(std::wstring_view, std::int32_t value)
{
    writeValue(value);
    return *this;
}
CXArchive& CXArchive::out(std::wstring_view, std::uint64_t value)
{
    writeValue(value);
    return *this;
}
CXArchive& CXArchive::out(std::wstring_view, std::int64_t value)
{
    writeValue(value);
    return *this;
}
// The object's bytes are copied without going through text, so no digits are lost.
CXArchive& CXArchive::out(std::wstring_view, double value)
{
    writeValue(value);
    return *this;
}
CXArchive& CXArchive::out(std::wstring_view, float value)
{
    writeValue(value);
    return *this;
}
CXArchive& CXArchive::out(std::wstring_view, std::uint16_t value)
{
    writeValue(value);
    return *this;
}
CXArchive& CXArchive::out(std::wstring_view, std::uint8_t value)
{
    writeValue(value);
    return *this;
}

// The binary form has no closing bytes; only the direction is checked.
void CXArchive::tail() { checkStoring(); }

CXArchive& CXArchive::outBytes(std::wstring_view, const void* data, std::size_t size)
{
    writeRaw(data, size);
    return *this;
}

// Groups leave no trace in the binary form; true lets the caller go on with the contents.
bool CXArchive::nest(std::wstring_view) { return true; }
void CXArchive::unnest() { }

// --- reading values ---

CXArchive& CXArchive::in(std::wstring_view, std::vector<std::uint8_t>& bytes)
{
    // Reading into a string first gives the stepwise growth of readChunked, and leaves the
    // caller's array untouched if the data ends early.
    const std::string data = readNarrow(readCount());
    bytes.assign(data.begin(), data.end());
    return *this;
}

CXArchive& CXArchive::in(std::wstring_view name, std::vector<std::wstring>& strings)
{
    // Each string takes at least one byte, so a false count ends at the end of the data.
    for (std::uint32_t count = readCount(); count > 0; --count) {
        std::wstring s;
        in(name, s);
        strings.push_back(std::move(s));
    }
    return *this;
}

CXArchive& CXArchive::in(Header& header)
{
    (void)readValue<std::int32_t>(); // the first and last words are not looked at
    header.major = readValue<std::int32_t>();
    header.minor = readValue<std::int32_t>();
    header.patch = readValue<std::int32_t>();
    (void)readValue<std::int32_t>();
    return *this;
}

// Accepts both stored forms, UTF-16 and 8-bit text; the caller sees wide text either way.
CXArchive& CXArchive::in(std::wstring_view, std::wstring& value)
{
    value = readCountedString();
    return *this;
}

// 8-bit text also takes the way through wide text, so one length decoder serves both string types.
CXArchive& CXArchive::in(std::wstring_view, std::string& value)
{
    value = wideToAnsi(readCountedString());
    return *this;
}

// No count is stored, so size must equal what outBytes was given, or the values after it are read
// from the wrong place.
CXArchive& CXArchive::inBytes(std::wstring_view, std::vector<std::uint8_t>& data, std::size_t size)
{
    const std::string bytes = readNarrow(size);
    data.assign(bytes.begin(), bytes.end());
    return *this;
}

// Like the single-value overloads below, this assigns only after readValue returns, so a variable
// keeps its old value when the data ends.
CXArchive& CXArchive::in(std::wstring_view, bool& value)
{
    value = readValue<std::uint8_t>() != 0;
    return *this;
}
CXArchive& CXArchive::in(std::wstring_view, CFileTime& value)
{
    value.ticks = readValue<std::uint64_t>();
    return *this;
}
CXArchive& CXArchive::in(std::wstring_view, CTime& value)
{
    value.seconds = readValue<std::int64_t>();
    return *this;
}
CXArchive& CXArchive::in(std::wstring_view, std::uint32_t& value)
{
    value = readValue<std::uint32_t>();
    return *this;
}
// Widened from an unsigned type, so units from 0x8000 up do not turn negative.
CXArchive& CXArchive::in(std::wstring_view, wchar_t& value)
{
    value = static_cast<wchar_t>(readValue<std::uint16_t>());
    return *this;
}
CXArchive& CXArchive::in(std::wstring_view, char& value)
{
    value = readValue<char>();
    return *this;
}
CXArchive& CXArchive::in(std::wstring_view, std::int16_t& value)
{
    value = readValue<std::int16_t>();
    return *this;
}
CXArchive& CXArchive::in(std::wstring_view, std::int32_t& value)
{
    value = readValue<std::int32_t>();
    return *this;
}
CXArchive& CXArchive::in(std::wstring_view, std::uint64_t& value)
{
    value = readValue<std::uint64_t>();
    return *this;
}
CXArchive& CXArchive::in(std::wstring_view, std::int64_t& value)
{
    value = readValue<std::int64_t>();
    return *this;
}
CXArchive& CXArchive::in(std::wstring_view, double& value)
{
    value = readValue<double>();
    return *this;
}
CXArchive& CXArchive::in(std::wstring_view, float& value)
{
    value = readValue<float>();
    return *this;
}
CXArchive& CXArchive::in(std::wstring_view, std::uint16_t& value)
{
    value = readValue<std::uint16_t>();
    return *this;
}
CXArchive& CXArchive::in(std::wstring_view, std::uint8_t& value)
{
    value = readValue<std::uint8_t>();
    return *this;
}

} // namespace ostrel
