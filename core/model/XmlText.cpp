/*
 * Escapes in a single pass over the input, so an entity just written is not looked at again, while
 * one already in the input is escaped: "&amp;" becomes "&amp;amp;".
 */
#include "core/model/XmlText.h"

namespace ostrel {

namespace {
// The entity that stands for the character, or null.
const wchar_t* entityOf(wchar_t c)
{
    switch (c) {
    case L'&':
        return L"&amp;";
    case L'>':
        return L"&gt;";
    case L'<':
        return L"&lt;";
    case L'"':
        return L"&quot;";
    case L'\'':
        return L"&apos;";
    default:
        return nullptr;
    }
}
} // namespace

std::wstring replaceXmlEntities(std::wstring_view text)
{
    std::wstring escaped;
    // Enough for text without entities; the string grows when some are added.
    escaped.reserve(text.size());
    for (const wchar_t c : text) {
        if (const wchar_t* entity = entityOf(c))
            escaped += entity;
        else
            escaped += (c < 9 || (c >= 14 && c <= 31)) ? L'?' : c;
    }
    return escaped;
}

} // namespace ostrel
