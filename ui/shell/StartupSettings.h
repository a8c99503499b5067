#pragma once
// The settings start-up reads and writes outside the preference pages: the first-run defaults,
// the size of the recent-file list and the proxy configuration file named by the environment.

#include <QNetworkProxy>

#include <filesystem>
#include <optional>
#include <string>

namespace ostrel::settings {
class Settings;
}

namespace ostrel::startup {

inline constexpr const char* PROXY_CONFIG_VARIABLE = "OSTREL_PROXY_CONFIG_FILE";
// A proxy file holds one address; anything longer is no proxy configuration.
inline constexpr std::size_t MAX_PROXY_FILE_SIZE = 1024;

// When "Installation"/"Path" is empty: writes the start page, the summary stylesheet, the version
// code, the installation path and an empty address-bar value, and returns true. Nothing here
// contacts the network: the first-run notification stays off until the user turns it on.
bool writeFirstRunDefaults(settings::Settings& settings, const std::filesystem::path& installDir);

// "Settings"/"MRU Size": outside 0..30 (or absent) it is 5.
[[nodiscard]] int recentFileCount(const settings::Settings& settings);

// The proxy address in a proxy configuration file: its UTF-8 text trimmed of white space. The file
// is data only: never run or sourced, and a text that is not one address (inner white space or
// control characters, an empty or an oversized file) is refused with a message in `error`.
[[nodiscard]] std::optional<std::string> readProxyConfigFile(const std::filesystem::path& file, std::wstring& error);

// The proxy from the environment's file as the raw engine takes it ("http://host:port"), or
// nothing; logs what it found.
[[nodiscard]] std::optional<std::string> proxyFromEnvironment();

// The proxy address as the browser view's Chromium takes it: "socks5://" (or "socks5h://") makes
// a SOCKS proxy, anything else an HTTP proxy; without a port, 1080 as for the raw engine.
[[nodiscard]] QNetworkProxy browserProxy(const std::string& address);
// Makes the address the application's proxy, which Qt WebEngine adopts for every page (the
// system's proxy settings are not consulted then). Before the first view loads a page.
void applyBrowserProxy(const std::string& address);

} // namespace ostrel::startup
