/*
 * Reads growing logs piecewise by remembering an absolute position, in bytes for the file and in
 * wide characters for the request log, and returning what lies beyond it. Both go back when the
 * log turns out to end before that position.
 */
#include "ui/shell/LogProviders.h"

#include "base/Text.h"
#include "core/browser/RequestInfo.h"

#include <algorithm>
#include <fstream>

namespace ostrel {

FileLogProvider::FileLogProvider(std::filesystem::path file)
    : m_file(std::move(file))
{
}

std::string FileLogProvider::read()
{
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(m_file, error);
    if (error)
        return {};
    bool skipPartialLine = false;
    if (!m_started) {
        m_started = true;
        if (size > FIRST_READ) {
            m_position = size - FIRST_READ;
            skipPartialLine = true;
        }
    } else if (size < m_position) {
        m_position = 0;
    }
    if (size == m_position)
        return {};
    std::ifstream in(m_file, std::ios::binary);
    if (!in)
        return {};
    in.seekg(static_cast<std::streamoff>(m_position));
    std::string text(static_cast<std::size_t>(std::min(size - m_position, MAX_READ)), '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(in.gcount()));
    // Counts the bytes got before the partial line is erased, so the next read continues exactly
    // there; what exceeds MAX_READ waits for it.
    m_position += text.size();
    if (skipPartialLine) {
        const std::size_t lineFeed = text.find('\n');
        text.erase(0, lineFeed == std::string::npos ? text.size() : lineFeed + 1);
    }
    return text;
}

RequestLogProvider::RequestLogProvider()
    : m_updated(RequestInfo::logUpdated.connect([this] { m_changed.store(true); }))
{
}

std::string RequestLogProvider::read()
{
    // Lowered before the snapshot is taken: an append that comes later raises it again and is not
    // missed.
    if (!m_changed.exchange(false))
        return {};
    const RequestInfo::LogSnapshot snapshot = RequestInfo::logSnapshot();
    const std::uint64_t end = snapshot.start + snapshot.text.size();
    if (end < m_position)
        m_position = snapshot.start; // the log was cleared
    // Text trimmed before it was read is skipped: with start 100, 50 characters and position 60,
    // reading runs from 100 to 150.
    const std::uint64_t from = std::max(m_position, snapshot.start);
    m_position = end;
    return toUtf8(std::wstring_view(snapshot.text).substr(static_cast<std::size_t>(from - snapshot.start)));
}

} // namespace ostrel
