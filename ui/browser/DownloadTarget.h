#pragma once
// Where a download that a script's download handler accepts is saved, without widgets. The file
// is named after the last segment of the address's path (the query cut off); the name comes from
// a server, so it is decoded once and then made a plain file name: no separator, no "." or "..",
// no control character, at most 255 bytes. Whatever the server sends, the file stays in the
// folder the handler names.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace ostrel::DownloadTarget {

// The name a download of `url` gets: the last segment of its path, cut before "?" and "#",
// percent-decoded and made safe by safeFileName. Empty when the path ends in "/" or has no
// segment, or when nothing safe is left.
[[nodiscard]] std::wstring fileNameFromUrl(std::wstring_view url);

// `name` as a plain file name: separators ("/", "\") and control characters become "_", leading
// and trailing blanks and dots are dropped (so "." and ".." leave nothing and no hidden file is
// made), and the name is cut to 255 UTF-8 bytes. Empty when nothing is left.
[[nodiscard]] std::wstring safeFileName(std::wstring_view name);

// The path to save to, or none (with the reason in `error`):
// - `location` an existing folder, or ending in a separator (the folder is then made): the
//   folder / the URL's name, or / the browser's suggested name when the URL gives none, else
//   "download";
// - otherwise `location` itself is the file's path; its folder must exist.
// An empty location gives none.
[[nodiscard]] std::optional<std::filesystem::path> resolve(
    const std::wstring& location, std::wstring_view url, std::wstring_view suggestedName, std::wstring& error);

} // namespace ostrel::DownloadTarget
