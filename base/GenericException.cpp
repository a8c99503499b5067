/*
 * Bounds the message first and derives its UTF-8 copy from that, so what() only returns stored
 * text.
 */
#include "base/GenericException.h"

#include "base/MessageText.h"

namespace ostrel {

GenericException::GenericException(std::wstring message)
    : m_message(boundedMessage(std::move(message)))
    , m_utf8(toUtf8(m_message))
{
}

GenericException::~GenericException() = default;

const char* GenericException::what() const noexcept { return m_utf8.c_str(); }

} // namespace ostrel
