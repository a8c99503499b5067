#pragma once
// The program's wide texts as Qt's strings, for the windows that show them.

#include <QString>

#include <string_view>

namespace ostrel {

[[nodiscard]] inline QString toQString(std::wstring_view text)
{
    return QString::fromWCharArray(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace ostrel
