/*
 * Builds a request from the server setting and a fixed path, sends it with a time and size limit,
 * and returns the body or the version number in it. fetchLatestVersion() and sendPing() share
 * get(), but only the former looks at the status and parses the answer.
 */
#include "app/shell/UpdateCheck.h"

#include "base/GenericException.h"
#include "base/Logging.h"
#include "base/NumberScan.h"
#include "base/Text.h"
#include "platform/http/HttpClient.h"

namespace ostrel::updates {

namespace {

constexpr std::size_t MIN_ANSWER_BYTES = 5;

log4cpp::Category& appLog()
{
    static log4cpp::Category& category = logCategory("COstrelApp");
    return category;
}

http::HttpResponse get(std::wstring_view server, std::string_view path)
{
    http::HttpRequest request;
    request.url = serverUrl(server, path);
    request.timeout = TIMEOUT;
    request.maxBodyBytes = MAX_ANSWER_BYTES;
    http::HttpClient client;
    return client.send(request);
}

} // namespace

long long parseVersionAnswer(std::string_view answer)
{
    // Cut before the length check and the scan, so the limit also holds for text that did not come
    // through get().
    answer = answer.substr(0, MAX_ANSWER_BYTES);
    if (answer.size() < MIN_ANSWER_BYTES)
        throw GenericException(std::wstring(L"Invalid version string returned (too short)"));
    // Byte by byte: the page's encoding is unknown, and only ASCII digits matter.
    std::wstring text;
    text.reserve(answer.size());
    // Going through unsigned char keeps a byte such as 0xE9 at 233; a signed char would turn it
    // into a negative value first.
    for (const char c : answer)
        text += static_cast<wchar_t>(static_cast<unsigned char>(c));
    const std::optional<ScannedInteger> code = scanInteger(text);
    if (!code) {
        std::wstring shown;
        // Anything outside printable ASCII is logged as "?", so the answer cannot break up the log
        // line.
        for (const wchar_t c : text)
            shown += (c >= 0x20 && c < 0x7F) ? c : L'?';
        logWarn(appLog(), L"Failed to parse version code %s", shown);
        throw GenericException(std::wstring(L"Error parsing Ostrel version code"));
    }
    return code->value;
}

std::string serverUrl(std::wstring_view server, std::string_view path)
{
    std::string base = toUtf8(server);
    while (!base.empty() && base.back() == '/')
        base.pop_back();
    if (base.rfind("http://", 0) != 0 && base.rfind("https://", 0) != 0)
        throw GenericException(L"The update server %s is not an http or https address", std::wstring(server));
    return base + std::string(path);
}

long long fetchLatestVersion(std::wstring_view server)
{
    const http::HttpResponse response = get(server, VERSION_PATH);
    // Tested before parsing, so that digits at the start of an error page are not taken for a
    // version.
    if (response.status != 200)
        throw GenericException(L"The update server answered %d", static_cast<long>(response.status));
    return parseVersionAnswer(response.body);
}

std::string sendPing(std::wstring_view server) { return get(server, PING_PATH).body; }

} // namespace ostrel::updates
