#pragma once
// Registers the desktop program with the user's desktop ("ostrel -register") and takes it off
// again ("-unregister"): a desktop entry that opens scripts, the script and template file types,
// and the session bus service that starts the program for automation clients. Everything goes
// under the user's data folder ($XDG_DATA_HOME, else ~/.local/share); nothing machine-wide.
// Blocking (it waits for update-mime-database); no windows.

#include <filesystem>
#include <string>

namespace ostrel::desktop {

// The bus name automation clients ask the session bus for; the first instance holds it.
inline constexpr const char* BUS_NAME = "org.ostrel.Ostrel";
// The file types: binary scripts, XML scripts and XML templates.
inline constexpr const char* SCRIPT_TYPE = "application/x-ostrel-script";
inline constexpr const char* XML_SCRIPT_TYPE = "application/x-ostrel-xml-script";
inline constexpr const char* TEMPLATE_TYPE = "application/x-ostrel-template";

// The three files a registration writes, below the data folder.
struct RegistrationFiles {
    std::filesystem::path desktopEntry; // applications/org.ostrel.Ostrel.desktop
    std::filesystem::path mimeTypes; // mime/packages/org.ostrel.Ostrel.xml
    std::filesystem::path busService; // dbus-1/services/org.ostrel.Ostrel.service
};

// The user's data folder: $XDG_DATA_HOME, else ~/.local/share. Throws GenericException when
// neither is known.
[[nodiscard]] std::filesystem::path userDataFolder();
[[nodiscard]] RegistrationFiles registrationFiles(const std::filesystem::path& dataFolder);

// The files' contents for the program at that absolute path. Throw GenericException for a path
// holding a control character (no desktop entry line can carry it).
[[nodiscard]] std::string desktopEntryText(const std::filesystem::path& program);
[[nodiscard]] std::string mimeTypesText();
[[nodiscard]] std::string busServiceText(const std::filesystem::path& program);

// Writes the three files (each saved whole, never torn) and, when the system has it, runs
// update-mime-database over the data folder's "mime" folder. Throws GenericException when a file
// cannot be written.
void registerProgram(const std::filesystem::path& program, const std::filesystem::path& dataFolder);
// Removes the three files (those that exist) and updates the type database as above. Throws
// GenericException when one of them exists and cannot be removed.
void unregisterProgram(const std::filesystem::path& dataFolder);

} // namespace ostrel::desktop
