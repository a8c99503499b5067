#pragma once
// The update check and the first-start notification: one GET each on the update server, made
// only when the user agreed to it (the setting "Update Checks", off until turned on, or a Yes to
// the question of the Check for Updates command). The version page is outside data: at most
// MAX_ANSWER_BYTES are read and only a leading decimal number is taken from them.

#include <chrono>
#include <string>
#include <string_view>

namespace ostrel::updates {

inline constexpr std::string_view VERSION_PATH = "/latest.php";
inline constexpr std::string_view PING_PATH = "/ping";
inline constexpr std::string_view DOWNLOAD_PATH = "/download";
inline constexpr std::size_t MAX_ANSWER_BYTES = 511;
inline constexpr std::chrono::milliseconds TIMEOUT { 10000 };

inline constexpr std::wstring_view UPDATE_AVAILABLE = L"A new version of Ostrel is available!\r\n\r\n   Your version: "
                                                      L"\t%s\r\n   Latest version: \t%s\r\n\r\nWould you like to "
                                                      L"upgrade now?";
inline constexpr std::wstring_view UP_TO_DATE = L"Your version of Ostrel is up to date!";
inline constexpr std::wstring_view CHECK_FAILED = L"Ostrel was unable to to check for the latest version.\r\n\r\nThere "
                                                  L"may be a problem with your internet connection or the update "
                                                  L"service may be unavailable.";

// The version code at the start of the version page's bytes (white space and a sign allowed
// before it, anything after it). Throws GenericException "Invalid version string returned (too
// short)" for fewer than 5 bytes and "Error parsing Ostrel version code" when no number leads.
[[nodiscard]] long long parseVersionAnswer(std::string_view answer);

// The server's address with that path: the server is "http://host[:port]" or "https://...", a
// trailing "/" allowed. Throws GenericException for an empty server or another scheme.
[[nodiscard]] std::string serverUrl(std::wstring_view server, std::string_view path);

// Blocking (a worker thread): GETs the version page and parses it. Throws on a transport failure,
// a status other than 200, or an answer parseVersionAnswer refuses.
[[nodiscard]] long long fetchLatestVersion(std::wstring_view server);
// Blocking (a worker thread): GETs the notification page; its answer, cut to MAX_ANSWER_BYTES.
// Throws on a transport failure.
[[nodiscard]] std::string sendPing(std::wstring_view server);

} // namespace ostrel::updates
