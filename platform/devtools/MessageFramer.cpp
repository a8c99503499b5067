/*
 * Collects bytes in m_partial until a NUL ends the message, then queues it for next(), so a
 * message may span several appends and one append may finish several messages.
 */
#include "platform/devtools/MessageFramer.h"

namespace ostrel::devtools {

bool MessageFramer::append(std::string_view bytes)
{
    if (m_overflowed)
        return false;
    while (!bytes.empty()) {
        const std::size_t end = bytes.find('\0');
        const std::string_view piece = bytes.substr(0, end);
        // Checked before copying, so m_partial never exceeds the limit; messages finished earlier
        // stay queued for next().
        if (m_partial.size() + piece.size() > m_maxMessageSize) {
            m_overflowed = true;
            m_partial.clear();
            return false;
        }
        m_partial.append(piece);
        if (end == std::string_view::npos)
            break;
        m_messages.push_back(std::move(m_partial));
        m_partial.clear();
        bytes.remove_prefix(end + 1);
    }
    return true;
}

std::optional<std::string> MessageFramer::next()
{
    if (m_messages.empty())
        return std::nullopt;
    std::string message = std::move(m_messages.front());
    m_messages.pop_front();
    return message;
}

} // namespace ostrel::devtools
