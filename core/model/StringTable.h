#pragma once
// The texts of the message ids that MiscUtils::showStoredMessage and playback warnings load. Lookup
// goes through the chain the programs expect: the running program's own table first, then the
// library's. Thread-safe.

#include <map>
#include <optional>
#include <string>

namespace ostrel {

class StringTable {
public:
    StringTable() = delete;

    // The text of `id`; empty when neither table has it.
    [[nodiscard]] static std::optional<std::wstring> find(unsigned id);
    // Installs the running program's table (replacing an earlier one), consulted before the
    // library's. Called once at start-up.
    static void setProgramStrings(std::map<unsigned, std::wstring> strings);
};

} // namespace ostrel
