#pragma once
// Splits a byte stream into NUL-terminated messages, as Chromium writes them on its debugging
// pipe. Bytes come from the browser, so a message that never ends must not grow without bound.

#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

namespace ostrel::devtools {

class MessageFramer {
public:
    // Screenshots of long pages are the largest messages Chromium sends; far below this.
    static constexpr std::size_t MAX_MESSAGE_SIZE = 256 * 1024 * 1024;

    explicit MessageFramer(std::size_t maxMessageSize = MAX_MESSAGE_SIZE)
        : m_maxMessageSize(maxMessageSize)
    {
    }

    // Adds bytes read from the stream. Returns false, and keeps nothing more, once an unfinished
    // message passes the maximum size: the stream is unusable from then on.
    bool append(std::string_view bytes);
    [[nodiscard]] std::optional<std::string> next();
    [[nodiscard]] bool hasMessage() const { return !m_messages.empty(); }
    [[nodiscard]] bool isOverflowed() const { return m_overflowed; }

private:
    std::size_t m_maxMessageSize;
    std::string m_partial;
    std::deque<std::string> m_messages;
    bool m_overflowed = false;
};

} // namespace ostrel::devtools
