#include "base/MessageText.h"

#include "base/Text.h"

namespace ostrel {

namespace {

// The end of the longest beginning of `utf8` of at most `limit` bytes that ends between characters.
std::size_t utf8Cut(std::string_view utf8, std::size_t limit)
{
    std::size_t end = limit;
    while (end > 0 && (static_cast<unsigned char>(utf8[end]) & 0xC0U) == 0x80U)
        --end;
    return end;
}

} // namespace

std::wstring messageArgument(std::wstring_view value)
{
    if (value.size() <= MESSAGE_ARGUMENT_LIMIT)
        return std::wstring(value);
    std::wstring cut(value.substr(0, MESSAGE_ARGUMENT_LIMIT));
    cut += MESSAGE_CUT_MARK;
    return cut;
}

std::wstring messageArgument(std::string_view utf8)
{
    // Never more characters than bytes: cutting the bytes first bounds the conversion too.
    if (utf8.size() <= MESSAGE_ARGUMENT_LIMIT)
        return fromUtf8(utf8);
    std::wstring cut = fromUtf8(utf8.substr(0, utf8Cut(utf8, MESSAGE_ARGUMENT_LIMIT)));
    cut += MESSAGE_CUT_MARK;
    return cut;
}

std::string messageArgumentUtf8(std::string_view utf8)
{
    if (utf8.size() <= MESSAGE_ARGUMENT_LIMIT)
        return std::string(utf8);
    return std::string(utf8.substr(0, utf8Cut(utf8, MESSAGE_ARGUMENT_LIMIT))) + toUtf8(MESSAGE_CUT_MARK);
}

std::wstring boundedMessage(std::wstring message)
{
    if (message.size() > MESSAGE_LIMIT) {
        message.resize(MESSAGE_LIMIT);
        message += MESSAGE_CUT_MARK;
        message.shrink_to_fit();
    }
    return message;
}

} // namespace ostrel
