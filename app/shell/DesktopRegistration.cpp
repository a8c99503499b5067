/*
 * Builds the texts of the three registration files and writes or removes them below a data folder
 * given by the caller. registrationFiles is the one source of their paths, so unregistering looks
 * exactly where registering wrote. Both directions end with a rebuild of the type database, whose
 * failure is only logged, while a file that cannot be written or removed throws. The program's
 * path is quoted differently for each format, after control characters have been refused.
 */
#include "app/shell/DesktopRegistration.h"

#include "base/ChildProcess.h"
#include "base/GenericException.h"
#include "base/Logging.h"
#include "base/MiscFiles.h"
#include "base/Text.h"
#include "core/model/MiscFolders.h"

#include <cstdlib>
#include <string_view>
#include <system_error>
#include <vector>

#include <unistd.h>

namespace ostrel::desktop {

namespace fs = std::filesystem;

namespace {

log4cpp::Category& desktopRegistrationLog = logCategory("DesktopRegistration");

// All three file names are built on this stem. Files written under another stem would be out of
// unregisterProgram's reach.
constexpr std::string_view FILE_STEM = "org.ostrel.Ostrel";

void refuseControlCharacters(const std::string& path)
{
    // A line feed would end the entry's line and let the rest of the path be read as a line of its
    // own. The cast matters where char is signed: the bytes of a non-ASCII UTF-8 character would
    // be negative there and count as below 0x20.
    for (const char c : path)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            throw GenericException(L"The program's path %s cannot be registered", fromUtf8(path));
}

// One argument of a desktop entry's Exec key: quoted when it holds a reserved character, with
// the quoting's own escapes, then the string escapes of every value ("\" doubled) and "%" doubled
// (a field code otherwise).
std::string execArgument(const std::string& argument)
{
    // "%" is not in this set, so it does not cause quoting; the second pass doubles it either way.
    constexpr std::string_view reserved = " \t\n\"'\\><~|&;$*?#()`";
    std::string quoted;
    if (argument.find_first_of(reserved) == std::string::npos) {
        quoted = argument;
    } else {
        quoted = "\"";
        for (const char c : argument) {
            if (c == '"' || c == '`' || c == '$' || c == '\\')
                quoted += '\\';
            quoted += c;
        }
        quoted += '"';
    }
    // The two passes add up: "$" becomes "\$" above and "\\$" here, and one backslash of the path
    // ends as four. A path /opt/my app/50% comes out as "/opt/my app/50%%", with its quotes.
    std::string escaped;
    for (const char c : quoted) {
        if (c == '\\')
            escaped += "\\\\";
        else if (c == '%')
            escaped += "%%";
        else
            escaped += c;
    }
    return escaped;
}

// One argument of a bus service's Exec line, which the bus splits as a shell would: in single
// quotes, a quote itself closed, escaped and reopened.
std::string shellArgument(const std::string& argument)
{
    // Quoted in every case, since nothing but the quote itself is special between single quotes:
    // /opt/o'k becomes '/opt/o'\''k'.
    std::string quoted = "'";
    for (const char c : argument) {
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    return quoted + "'";
}

// Serves element text only. Quotation marks pass unchanged, so an attribute value would need more
// than this.
std::string xmlText(std::string_view text)
{
    std::string escaped;
    for (const char c : text) {
        switch (c) {
        case '&':
            escaped += "&amp;";
            break;
        case '<':
            escaped += "&lt;";
            break;
        case '>':
            escaped += "&gt;";
            break;
        default:
            escaped += c;
        }
    }
    return escaped;
}

// The system's update-mime-database along $PATH; empty when there is none.
fs::path findMimeDatabaseTool()
{
    const char* path = std::getenv("PATH");
    std::string_view folders = path ? path : "/usr/bin:/bin";
    while (!folders.empty()) {
        // For "/usr/bin:bin:/bin" this tries /usr/bin, passes over bin and tries /bin. Without a
        // further colon the rest is the last folder, and the emptied view ends the loop.
        const auto colon = folders.find(':');
        const std::string_view folder = folders.substr(0, colon);
        folders = colon == std::string_view::npos ? std::string_view() : folders.substr(colon + 1);
        if (folder.empty() || folder.front() != '/')
            continue; // a relative entry would run whatever the current folder holds
        const fs::path tool = fs::path(folder) / "update-mime-database";
        if (::access(tool.c_str(), X_OK) == 0)
            return tool;
    }
    return {};
}

// The desktop reads the file types from the folder's cache, which the tool rebuilds from the
// packages. Without it the types are in place for the next rebuild.
void updateMimeDatabase(const fs::path& dataFolder)
{
    const fs::path tool = findMimeDatabaseTool();
    const fs::path mime = dataFolder / "mime";
    std::error_code error;
    // The overload taking an error code answers false for a folder that is missing or cannot be
    // examined, where the other one could throw.
    if (tool.empty() || !fs::is_directory(mime, error)) {
        logInfo(desktopRegistrationLog, L"File type database not updated: no update-mime-database or no %s",
            fromUtf8(mime.string()));
        return;
    }
    int spawnError = 0;
    const auto process = ChildProcess::spawn({ tool.string(), mime.string() }, spawnError);
    if (!process) {
        logWarn(desktopRegistrationLog, L"Unable to start %s: error %d", fromUtf8(tool.string()), spawnError);
        return;
    }
    // Waits until the tool has ended, so the rebuild is over when the command returns.
    process->waitForExit();
    // No exit status at all counts as a failure, like a code other than 0. It is no reason to
    // throw, since the files themselves are already in place.
    const auto status = process->getExitStatus();
    if (!status || status->code != 0)
        logWarn(desktopRegistrationLog, L"%s %s failed", fromUtf8(tool.string()), fromUtf8(mime.string()));
}

void writeFile(const fs::path& file, const std::string& text)
{
    std::error_code error;
    // Folders that already exist are no error here; on a new account the whole chain may have to
    // be made.
    fs::create_directories(file.parent_path(), error);
    if (error)
        throw GenericException(
            L"Unable to create the folder %s: %s", fromUtf8(file.parent_path().string()), fromUtf8(error.message()));
    MiscUtils::writeFileReplacing(file, text);
    logInfo(desktopRegistrationLog, L"Wrote %s", fromUtf8(file.string()));
}

} // namespace

fs::path userDataFolder() { return fs::path(toUtf8(MiscUtils::getLocalAppDataDir())); }

RegistrationFiles registrationFiles(const fs::path& dataFolder)
{
    const std::string stem(FILE_STEM);
    return RegistrationFiles { dataFolder / "applications" / (stem + ".desktop"),
        dataFolder / "mime" / "packages" / (stem + ".xml"), dataFolder / "dbus-1" / "services" / (stem + ".service") };
}

std::string desktopEntryText(const fs::path& program)
{
    refuseControlCharacters(program.string());
    // "%F" is the field code the desktop replaces by the files to open. It is appended after
    // execArgument, which would double its percent sign and make it plain text.
    return std::string("[Desktop Entry]\n"
                       "Type=Application\n"
                       "Name=Ostrel\n"
                       "GenericName=Web Session Recorder\n"
                       "Comment=Record, play and load-test web sessions\n"
                       "Exec=")
        + execArgument(program.string())
        + " %F\n"
          "Terminal=false\n"
          "Categories=Development;WebDevelopment;\n"
          "MimeType="
        + SCRIPT_TYPE + ";" + XML_SCRIPT_TYPE + ";" + TEMPLATE_TYPE + ";\n";
}

std::string mimeTypesText()
{
    struct Type {
        const char* name;
        const char* comment;
        const char* pattern;
        const char* base;
    };
    // The pattern alone ties a file to its type; no content rule is written. The base type lets
    // programs that only know XML still handle the XML scripts and templates.
    const Type types[] = {
        { SCRIPT_TYPE, "Ostrel Script", "*.ol", "application/octet-stream" },
        { XML_SCRIPT_TYPE, "Ostrel Script", "*.ox", "application/xml" },
        { TEMPLATE_TYPE, "Ostrel Template", "*.oxt", "application/xml" },
    };
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                       "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n";
    for (const Type& type : types) {
        text += std::string("  <mime-type type=\"") + type.name + "\">\n";
        text += std::string("    <comment>") + xmlText(type.comment) + "</comment>\n";
        text += std::string("    <sub-class-of type=\"") + type.base + "\"/>\n";
        text += std::string("    <glob pattern=\"") + type.pattern + "\"/>\n";
        text += "  </mime-type>\n";
    }
    return text + "</mime-info>\n";
}

std::string busServiceText(const fs::path& program)
{
    refuseControlCharacters(program.string());
    // Started by the bus, the program is started for automation, as the automation switch says.
    return std::string("[D-BUS Service]\nName=") + BUS_NAME + "\nExec=" + shellArgument(program.string())
        + " -Automation\n";
}

void registerProgram(const fs::path& program, const fs::path& dataFolder)
{
    const RegistrationFiles files = registrationFiles(dataFolder);
    // All texts first: a path that cannot be registered leaves nothing half written.
    const std::string desktopEntry = desktopEntryText(program);
    const std::string busService = busServiceText(program);
    // A write that fails throws and leaves the files before it in place; registering again
    // replaces them.
    writeFile(files.mimeTypes, mimeTypesText());
    writeFile(files.desktopEntry, desktopEntry);
    writeFile(files.busService, busService);
    updateMimeDatabase(dataFolder);
}

void unregisterProgram(const fs::path& dataFolder)
{
    const RegistrationFiles files = registrationFiles(dataFolder);
    // remove() returns false without an error for a file that does not exist, so unregistering
    // twice is no failure. A real error ends the loop at that file, and the ones after it stay.
    for (const fs::path& file : { files.desktopEntry, files.mimeTypes, files.busService }) {
        std::error_code error;
        if (fs::remove(file, error))
            logInfo(desktopRegistrationLog, L"Removed %s", fromUtf8(file.string()));
        else if (error)
            throw GenericException(L"Unable to remove %s: %s", fromUtf8(file.string()), fromUtf8(error.message()));
    }
    // The types leave the desktop's cache only with this rebuild; removing the package file alone
    // does not change it.
    updateMimeDatabase(dataFolder);
}

} // namespace ostrel::desktop
