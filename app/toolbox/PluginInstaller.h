#pragma once
// Installs a plug-in package file into the plug-ins folder: the package's table is checked first
// (a refused entry, or a package past the size bounds, stops it with the reasons, before anything
// is written), then the tester is asked, with the plug-in named, every entry listed with its size
// and the total size (names escaped so that each is one line); only a yes writes, and only the
// plug-in's own folder, moved into place whole.

#include <filesystem>
#include <functional>
#include <string>

namespace ostrel {

enum class InstallOutcome { Installed, Refused, Declined, Failed };

struct InstallResult {
    InstallOutcome outcome = InstallOutcome::Failed;
    std::wstring message; // what to tell the tester (empty when declined)
};

class PluginInstaller {
public:
    static constexpr std::wstring_view INSTALLED
        = L"The plugin was installed successfully!\r\n\r\nThe plugin will be available next time you start "
          L"Ostrel.\r\n\r\nTo Uninstall this plugin, delete its folder from the plugins folder inside the Ostrel "
          L"installation directory.";
    static constexpr std::wstring_view FAILED = L"A problem occurred while installing the plugin.    The source file "
                                                L"may be corrupted or incompatible with this version of Ostrel.";
    static constexpr std::wstring_view CONFIRM = L"Install the plugin package %s into %s?\r\n\r\n%s\r\n\r\nIt "
                                                 L"holds %d entries, %s unpacked:\r\n%s";
    static constexpr std::wstring_view NEW_PLUGIN = L"It installs the plugin \"%s\".";
    static constexpr std::wstring_view REPLACED_PLUGIN
        = L"It replaces the installed plugin \"%s\": its files of the same names are overwritten.";
    static constexpr std::wstring_view REFUSED_INTRO
        = L"The plugin package %s was not installed: these entries would be written outside its folder:\r\n\r\n%s";
    static constexpr std::wstring_view REFUSED_LIMITS
        = L"The plugin package %s was not installed: it is larger than a plugin package may be:\r\n\r\n%s";

    // Asks the question and answers whether the tester agrees.
    using Agreement = std::function<bool(const std::wstring& question)>;

    // Installs into `pluginsFolder` (created when missing) once `agree` says yes.
    [[nodiscard]] static InstallResult install(
        const std::filesystem::path& package, const std::filesystem::path& pluginsFolder, const Agreement& agree);
};

} // namespace ostrel
