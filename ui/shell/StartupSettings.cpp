/*
 * Seeds the settings on a first run, bounds the recent-file count and carries a proxy address from
 * a file to the network layers. The address passes through readProxyConfigFile, which checks it,
 * and proxyFromEnvironment, which adds a missing scheme and logs the result. applyBrowserProxy
 * turns such an address into Qt's form and sets it for the whole process. Problems with the proxy
 * are logged and leave the program without that proxy instead of stopping it.
 */
#include "ui/shell/StartupSettings.h"

#include "app/shell/PreferenceTable.h"
#include "core/model/Version.h"
#include "base/Logging.h"
#include "platform/settings/Settings.h"
#include "ui/shell/ShellTexts.h"

#include <QNetworkProxyFactory>
#include <QUrl>

#include <cstdlib>
#include <fstream>

namespace ostrel::startup {

namespace {

log4cpp::Category& appLog = logCategory("COstrelApp");
// The port of a proxy address that names none, as libcurl takes it.
constexpr int DEFAULT_PROXY_PORT = 1080;

constexpr std::wstring_view INSTALLATION_PATH = L"Path";
constexpr std::wstring_view GO_BAR_VALUE = L"GoBarValue";
constexpr std::wstring_view VERSION_SECTION = L"Version";
constexpr std::wstring_view VERSION_CODE = L"VersionCode";
constexpr int DEFAULT_MRU_SIZE = 5;
constexpr int MAX_MRU_SIZE = 30;

// Refuses the space, the control characters below it and DEL. Bytes from 0x80 up pass, so UTF-8
// text gets through; the unsigned parameter keeps them from comparing as negative.
bool isAddressCharacter(unsigned char c) { return c > 0x20 && c != 0x7f; }

} // namespace

bool writeFirstRunDefaults(settings::Settings& settings, const std::filesystem::path& installDir)
{
    using settings::SECTION_INSTALLATION;
    using settings::SECTION_SETTINGS;
    // The installation path doubles as the marker of a finished first run, so later starts keep
    // the user's own values.
    if (!settings.getString(SECTION_INSTALLATION, INSTALLATION_PATH).empty())
        return false;
    settings.setString(SECTION_SETTINGS, prefs::START_PAGE, (installDir / "html" / "start.html").wstring());
    settings.setString(SECTION_SETTINGS, prefs::SUMMARY_STYLE_SHEET, (installDir / "xsl" / "summary.xsl").wstring());
    settings.setInt(VERSION_SECTION, VERSION_CODE, FORMAT_VERSION_CODE);
    // Sets the marker tested above after the pages and version code: if one of those writes
    // throws, the path stays empty and the next call writes the defaults again.
    settings.setString(SECTION_INSTALLATION, INSTALLATION_PATH, installDir.wstring());
    settings.setString(SECTION_SETTINGS, GO_BAR_VALUE, L"");
    return true;
}

int recentFileCount(const settings::Settings& settings)
{
    // The fallback of -1 sends an absent value down the same path as a negative one. Zero is kept,
    // and 31 gives 5, not 30.
    const int size = settings.getInt(settings::SECTION_SETTINGS, prefs::MRU_SIZE, -1);
    return size < 0 || size > MAX_MRU_SIZE ? DEFAULT_MRU_SIZE : size;
}

std::optional<std::string> readProxyConfigFile(const std::filesystem::path& file, std::wstring& error)
{
    std::error_code sizeError;
    // Checked before reading, so an oversized file is never loaded; exactly 1024 bytes still pass.
    // The error_code overload reports a missing file without throwing.
    const auto size = std::filesystem::file_size(file, sizeError);
    if (sizeError) {
        error = fromUtf8(sizeError.message());
        return std::nullopt;
    }
    if (size > MAX_PROXY_FILE_SIZE) {
        error = L"the file is too large to hold a proxy address";
        return std::nullopt;
    }
    std::ifstream in(file, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A failed open leaves both good() and eof() false, so it ends here and not as an empty file.
    if (!in.good() && !in.eof()) {
        error = L"the file cannot be read";
        return std::nullopt;
    }
    const auto isSpace = [](unsigned char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && isSpace(static_cast<unsigned char>(text[begin])))
        ++begin;
    while (end > begin && isSpace(static_cast<unsigned char>(text[end - 1])))
        --end;
    text = text.substr(begin, end - begin);
    if (text.empty()) {
        error = L"the file holds no proxy address";
        return std::nullopt;
    }
    // The ends are already trimmed, so white space found here lies inside the text, as in
    // "a:1\nb:2".
    for (const char c : text) {
        if (!isAddressCharacter(static_cast<unsigned char>(c))) {
            error = L"the file holds more than one proxy address";
            return std::nullopt;
        }
    }
    return text;
}

std::optional<std::string> proxyFromEnvironment()
{
    const char* file = std::getenv(PROXY_CONFIG_VARIABLE);
    if (!file || !*file) {
        logDebug(appLog, texts::NO_PROXY_SETTING);
        return std::nullopt;
    }
    const std::wstring name = fromUtf8(file);
    logInfo(appLog, texts::PROXY_FILE_SETTING, name);
    std::error_code existsError;
    // With the error_code overload a path that cannot be examined also counts as missing.
    if (!std::filesystem::exists(file, existsError)) {
        logInfo(appLog, texts::PROXY_FILE_MISSING, name);
        return std::nullopt;
    }
    std::wstring error;
    std::optional<std::string> proxy = readProxyConfigFile(file, error);
    if (!proxy) {
        logError(appLog, texts::PROXY_FILE_FAILED, name, error);
        return std::nullopt;
    }
    return proxy->find("://") == std::string::npos ? "http://" + *proxy : *proxy;
}

QNetworkProxy browserProxy(const std::string& address)
{
    // Without a scheme QUrl would take the host in "proxy:3128" for the scheme and find no host.
    const std::string full = address.find("://") == std::string::npos ? "http://" + address : address;
    const QUrl url(QString::fromStdString(full));
    const QString scheme = url.scheme().toLower();
    const auto type
        = scheme.startsWith(QStringLiteral("socks5")) ? QNetworkProxy::Socks5Proxy : QNetworkProxy::HttpProxy;
    return QNetworkProxy(type, url.host(), static_cast<quint16>(url.port(DEFAULT_PROXY_PORT)));
}

void applyBrowserProxy(const std::string& address)
{
    const QNetworkProxy proxy = browserProxy(address);
    // Tested before either global setting is touched, so an unusable address leaves the current
    // proxy setup as it was.
    if (proxy.hostName().isEmpty()) {
        logError(appLog, L"The proxy address %s names no host: the browser view goes direct", fromUtf8(address));
        return;
    }
    QNetworkProxyFactory::setUseSystemConfiguration(false);
    QNetworkProxy::setApplicationProxy(proxy);
}

} // namespace ostrel::startup
