#pragma once
// The user's preferences as the library reads them: by name, as text or as an integer. The
// program answers from its settings; tests answer from a map. Qt-free.

#include <string>
#include <string_view>

namespace ostrel {

class PreferenceSource {
public:
    virtual ~PreferenceSource() = default;
    // The preference's text, or the default when it is not set.
    [[nodiscard]] virtual std::wstring getString(std::wstring_view name, std::wstring_view defaultValue = {}) = 0;
    // The preference as an integer, or the default when it is not set or not a number.
    [[nodiscard]] virtual int getInt(std::wstring_view name, int defaultValue = 0) = 0;
};

} // namespace ostrel
