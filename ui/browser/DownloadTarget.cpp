/*
 * Turns a download's address and a configured location into the path to write to. resolve()
 * decides whether the location is a folder or a file; for a folder it takes the name from
 * fileNameFromUrl(), which first cuts the address apart, then decodes the last segment and passes
 * it through safeFileName(). That order matters: a separator that appears only after decoding is
 * replaced and does not split the path.
 */
#include "ui/browser/DownloadTarget.h"
#include "base/Text.h"

#include <system_error>

namespace ostrel::DownloadTarget {

namespace {

constexpr std::size_t MAX_NAME_BYTES = 255; // what Linux file systems take for one name
constexpr wchar_t FALLBACK_NAME[] = L"download";

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Decoded once only: "%252F" stays "%2F", so a name cannot be decoded into a separator twice.
std::string percentDecode(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // An escape needs both digits inside the text; a broken one such as "%4" or "%zz" is kept
        // as it stands. The result is bytes, not characters: "%C3%A9" gives two bytes, which
        // fromUtf8 later joins into one letter.
        if (text[i] == '%' && i + 2 < text.size()) {
            const int high = hexValue(text[i + 1]);
            const int low = hexValue(text[i + 2]);
            if (high >= 0 && low >= 0) {
                out += static_cast<char>(high * 16 + low);
                i += 2;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

bool isTrimmed(wchar_t c) { return c == L' ' || c == L'.' || c == L'\t'; }

bool endsInSeparator(const std::wstring& location)
{
    return !location.empty() && (location.back() == L'/' || location.back() == L'\\');
}

} // namespace

std::wstring safeFileName(std::wstring_view name)
{
    std::wstring safe;
    safe.reserve(name.size());
    for (const wchar_t c : name)
        safe += (c == L'/' || c == L'\\' || c < 0x20 || c == 0x7f) ? L'_' : c;
    std::size_t first = 0;
    while (first < safe.size() && isTrimmed(safe[first]))
        ++first;
    std::size_t last = safe.size();
    while (last > first && isTrimmed(safe[last - 1]))
        --last;
    safe = safe.substr(first, last - first);
    // Cut by whole characters so that the name stays valid UTF-8.
    while (!safe.empty() && toUtf8(safe).size() > MAX_NAME_BYTES)
        safe.pop_back();
    // The cut can expose a dot or blank at the end again: 254 letters and ".zip" are cut to 255
    // bytes ending in ".", and 254 remain.
    while (!safe.empty() && isTrimmed(safe.back()))
        safe.pop_back();
    return safe;
}

std::wstring fileNameFromUrl(std::wstring_view url)
{
    std::string text = toUtf8(url);
    // Cut before decoding, so an escaped "%3F" or "%23" stays part of the name.
    if (const std::size_t end = text.find_first_of("?#"); end != std::string::npos)
        text.resize(end);
    std::string_view path = text;
    // Past "scheme://authority" the path begins at the next "/"; an address without one has no
    // path and so no name.
    if (const std::size_t scheme = path.find("://"); scheme != std::string_view::npos) {
        const std::size_t slash = path.find('/', scheme + 3);
        path = slash == std::string_view::npos ? std::string_view() : path.substr(slash);
    }
    const std::size_t lastSlash = path.find_last_of('/');
    const std::string_view segment = lastSlash == std::string_view::npos ? path : path.substr(lastSlash + 1);
    // The segment "..%2Fx" decodes to "../x" and ends as "_x": the slash is replaced, then the
    // leading dots are dropped.
    return safeFileName(fromUtf8(percentDecode(segment)));
}

std::optional<std::filesystem::path> resolve(
    const std::wstring& location, std::wstring_view url, std::wstring_view suggestedName, std::wstring& error)
{
    namespace fs = std::filesystem;
    if (location.empty()) {
        error = L"no folder to save the download in";
        return std::nullopt;
    }
    const fs::path where(toUtf8(location));
    std::error_code code;
    if (endsInSeparator(location) && !fs::is_directory(where, code)) {
        // The error code is tested, not the return value, which is also false when there was
        // nothing new to make.
        fs::create_directories(where, code);
        if (code) {
            error = format(L"unable to create folder %s: %s", location, fromUtf8(code.message()));
            return std::nullopt;
        }
    }
    if (fs::is_directory(where, code)) {
        std::wstring name = fileNameFromUrl(url);
        if (name.empty())
            name = safeFileName(suggestedName);
        if (name.empty())
            name = FALLBACK_NAME;
        // The name holds no "/", so it cannot be an absolute path, which would make the path
        // operator discard the folder.
        return where / toUtf8(name);
    }
    // Not a folder: the handler names the file itself, in a folder that must be there.
    const fs::path parent = where.parent_path();
    // A bare file name has an empty parent and is relative to the current directory, so there is
    // no folder to check.
    if (!parent.empty() && !fs::is_directory(parent, code)) {
        error = format(L"folder %s does not exist", fromUtf8(parent.string()));
        return std::nullopt;
    }
    if (where.filename().empty() || where.filename() == "." || where.filename() == "..") {
        error = format(L"%s names no file", location);
        return std::nullopt;
    }
    return where;
}

} // namespace ostrel::DownloadTarget
