#include "core/model/XmlText.h"

namespace ostrel {

std::wstring replaceXmlEntities(std::wstring_view text)
{
    std::wstring escaped;
    escaped.reserve(text.size());
    for (const wchar_t c : text) {
        switch (c) {
        case L'&':
            escaped += L"&amp;";
            break;
        case L'>':
            escaped += L"&gt;";
            break;
        case L'<':
            escaped += L"&lt;";
            break;
        case L'"':
            escaped += L"&quot;";
            break;
        case L'\'':
            escaped += L"&apos;";
            break;
        default:
            escaped += (c < 9 || (c >= 14 && c <= 31)) ? L'?' : c;
        }
    }
    return escaped;
}

} // namespace ostrel
