#pragma once
// Finds the local source file of a page: where the user keeps the documents the server under
// test serves ("Document Root", folders separated by ";"), the file for a URL's path is looked
// up, first as the root plus the path, else by its name anywhere under the root. What was found
// is remembered per item and per path for the run. The URL comes from a server, so a path that
// climbs out of its root ("..") is never followed. Widget-free: questions to the user go through
// the prompts given. User-interface thread only.

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace log4cpp {
class Category;
}

namespace ostrel {

class Playable;

inline constexpr std::wstring_view SOURCE_URL_NOT_A_FILE
    = L"\"Url \"%s\" does not appear to map to a valid file name.\r\n\r\nFor this command to work URL's need to "
      L"have the form of files so that a matching file can be found on your system.\"";
inline constexpr std::wstring_view SOURCE_NOT_FOUND = L"\"Could not find file of pattern \"%s\" under path:\r\n\r\n   "
                                                      L"%s  \r\n\r\nWould you like to specify a source manually?\"";

class SourceFinder {
public:
    struct Prompts {
        // The document roots, asking the user to set them when none are set; empty when none.
        std::function<std::wstring()> documentRoot;
        std::function<void(const std::wstring& message)> inform;
        // OK (true) or Cancel.
        std::function<bool(const std::wstring& question)> ask;
        // A file the user picks, starting in the folder; nothing when cancelled.
        std::function<std::optional<std::wstring>(const std::wstring& startFolder)> chooseFile;
    };
    enum class Remember { No, Yes };
    enum class Interactive { No, Yes };

    explicit SourceFinder(Prompts prompts);

    // The local file for the URL (for `item` when given), or empty. With Remember::Yes a file
    // found by searching is kept for the item and the path; Interactive::No never asks or tells.
    [[nodiscard]] std::wstring find(Playable* item, std::wstring_view url, Remember remember, Interactive interactive);

    // The URL path as a relative file path below a root; nothing when it climbs out of it.
    [[nodiscard]] static std::optional<std::filesystem::path> relativeSourcePath(std::wstring_view urlPath);

    static log4cpp::Category& log;

private:
    [[nodiscard]] std::wstring search(
        const std::wstring& urlPath, Playable* item, Remember remember, Interactive interactive);

    Prompts m_prompts;
    std::map<std::wstring, std::wstring> m_cache; // URL path -> file found for it
};

} // namespace ostrel
