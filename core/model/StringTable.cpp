/*
 * Resolves a message number to its text from two tables: one that setProgramStrings fills at run
 * time and a fixed one built into the library. The installed table sits behind a mutex because it
 * can be replaced, while the fixed one never changes once built and is read without a lock. A
 * lookup works before anything is installed and then sees the library's texts alone.
 */
#include "core/model/StringTable.h"

#include <mutex>

namespace ostrel {
namespace {

// The library's string table. Texts are shown to users and kept byte for byte.
const std::map<unsigned, std::wstring>& libraryStrings()
{
    // Built by the first call; C++ makes that initialisation happen once even when threads race
    // for it. The %d, %s and %x places come back from find unfilled, so their order and types must
    // stay as the callers that format the text expect.
    static const std::map<unsigned, std::wstring> strings = {
        { 1004,
            L"Ostrel was unable to open a connection on it's configured port %d.\r\n\r\nIt may be that another "
            L"program is using this port.  Please try\r\nconfiguring a different port under Preferences, or "
            L"close any program that is using this port." },
        { 1006,
            L"The following external tool or template could not be found on your computer:\r\n\r\n%s\r\n\r\nYou "
            L"can continue loading the script, however references to this item will not be loaded.  Press OK "
            L"to continue, or Cancel to abort." },
        { 1007, L"Window with specified name %s not found" },
        // Plug-in installation runs in the library but its texts belong to the interactive
        // program; they live here so that every caller of the library finds them.
        { 1228,
            L"You are downloading a Ostrel Plugin from:\r\n\r\n%s\r\n\r\nPlugins can harm your computer.  You "
            L"should only install a plugin\r\nif you trust its source.\r\n\r\nDo you want to install this "
            L"plugin?" },
        { 1229,
            L"Ostrel was unable to download the plugin from the following URL:\r\n\r\n%s\r\n\r\nThe following "
            L"error was returned:\r\n\r\n   Error Code:  0x%x" },
        { 1230,
            L"The plugin was installed successfully!\r\n\r\nThe plugin will be available next time you start "
            L"Ostrel.\r\n\r\nTo Uninstall this plugin, delete its folder from the plugins folder inside the "
            L"Ostrel installation directory." },
        { 1231,
            L"A problem occurred while installing the plugin.    The source file may be corrupted or "
            L"incompatible with this version of Ostrel." },
    };
    return strings;
}

std::mutex s_programLock;
std::map<unsigned, std::wstring> s_programStrings;

} // namespace

std::optional<std::wstring> StringTable::find(unsigned id)
{
    {
        std::lock_guard lock(s_programLock);
        // The text is copied out while the lock is still held, so a table installed right
        // afterwards cannot pull it away. An id present here hides the library's text even if its
        // own text is empty.
        if (const auto found = s_programStrings.find(id); found != s_programStrings.end())
            return found->second;
    }
    const auto& library = libraryStrings();
    if (const auto found = library.find(id); found != library.end())
        return found->second;
    return std::nullopt;
}

void StringTable::setProgramStrings(std::map<unsigned, std::wstring> strings)
{
    std::lock_guard lock(s_programLock);
    // The whole table is swapped, not merged: ids only the earlier table had fall back to the
    // library's text or to nothing.
    s_programStrings = std::move(strings);
}

} // namespace ostrel
