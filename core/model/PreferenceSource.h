#pragma once
// Read-only access to the user's preferences by name. The library asks through this interface and
// never sees the program's settings store; the interactive program's preferences implement it,
// background sessions and ostrun pass theirs or none. Implementations are read from the thread
// that owns the document; they do not lock.

#include <string>
#include <string_view>

namespace ostrel {

class PreferenceSource {
public:
    PreferenceSource() = default;
    PreferenceSource(const PreferenceSource&) = delete;
    PreferenceSource& operator=(const PreferenceSource&) = delete;

    // The value of a text preference; empty when no part of the store knows the name.
    [[nodiscard]] virtual std::wstring getString(std::wstring_view name) = 0;
    // The value of a numeric preference; `defaultValue` when no part of the store knows the name.
    [[nodiscard]] virtual int getInt(std::wstring_view name, int defaultValue) = 0;
    // The same with default 0.
    [[nodiscard]] virtual int getInt(std::wstring_view name) { return getInt(name, 0); }
    virtual ~PreferenceSource() = default;
};

} // namespace ostrel
