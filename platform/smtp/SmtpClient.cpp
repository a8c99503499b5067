/*
 * Hands one mail to libcurl and waits until the SMTP dialogue is over. send renders the message
 * first, so a mail that cannot be composed fails before a session exists. It then builds the
 * recipient list, sets the options and lets libcurl pull the text through readUpload. When the
 * transfer fails, the socket is shut down and the result code becomes an SmtpError of kind Timeout
 * or Transport. send takes its limits from the settings and does not read the environment variable
 * itself.
 */
#include "platform/smtp/SmtpClient.h"

#include "platform/smtp/MailMessage.h"
#include "platform/smtp/SmtpError.h"
#include "base/Logging.h"
#include "base/NumberScan.h"

#include <curl/curl.h>
#include <sys/socket.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <ctime>
#include <memory>

namespace ostrel::smtp {

namespace {

log4cpp::Category& smtpClientLog = logCategory("SmtpClient");
constexpr long DEFAULT_TIMEOUT_MS = 4000;
constexpr const char* TIMEOUT_VARIABLE = "OSTREL_SMTP_TIMEOUT_MS";

struct CurlDeleter {
    void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
struct ListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// offset counts the bytes already handed to libcurl. It never passes data.size(), so the
// subtraction in readUpload cannot wrap around.
struct Upload {
    std::string data;
    std::size_t offset = 0;
};

// libcurl must never see a C++ exception; copying bytes cannot throw.
size_t readUpload(char* buffer, size_t size, size_t count, void* self) noexcept
{
    auto& upload = *static_cast<Upload*>(self);
    const std::size_t room = size * count;
    const std::size_t left = upload.data.size() - upload.offset;
    // With 40000 bytes and room for 16384, the calls return 16384, 16384, 7232 and then 0, which
    // tells libcurl that the upload is complete.
    const std::size_t n = left < room ? left : room;
    std::memcpy(buffer, upload.data.data() + upload.offset, n);
    upload.offset += n;
    return n;
}

// The list is passed by reference so that the caller holds its current head even when an append
// fails midway: curl_slist_append then returns null and leaves the old list for send to free.
void addRecipients(curl_slist*& list, const std::vector<MailAddress>& addresses)
{
    for (const MailAddress& address : addresses) {
        // curl_slist_append copies the text, so the temporary string may go at the end of the
        // line.
        curl_slist* grown = curl_slist_append(list, ("<" + address.address + ">").c_str());
        if (!grown)
            throw SmtpError(SmtpError::Kind::Transport, "Out of memory building the recipient list");
        list = grown;
    }
}

} // namespace

SmtpClient::SmtpClient(SmtpSettings settings)
    : m_settings(std::move(settings))
{
}

long SmtpClient::timeoutFromEnvironment()
{
    const char* value = std::getenv(TIMEOUT_VARIABLE);
    if (!value)
        return DEFAULT_TIMEOUT_MS;
    const std::optional<ScannedInteger> parsed = scanInteger(fromUtf8(value));
    // A value that is no number, zero or negative is logged and replaced by the default; a
    // variable that is not set gives the default without a log entry.
    if (!parsed || parsed->value <= 0) {
        logError(smtpClientLog, L"Unable to parse custom value for SMTP timeout: %s", fromUtf8(value));
        return DEFAULT_TIMEOUT_MS;
    }
    logDebug(smtpClientLog, L"Using custom timeout %d ms for SMTP commands", static_cast<long>(parsed->value));
    return static_cast<long>(parsed->value);
}

void SmtpClient::send(const MailMessage& message)
{
    if (message.countRecipients() == 0)
        throw SmtpError(SmtpError::Kind::InvalidMessage, "The mail has no recipient");
    Upload upload { message.render(std::time(nullptr)), 0 };

    const std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
    if (!curl)
        throw SmtpError(SmtpError::Kind::Transport, "Unable to start an SMTP session");
    curl_slist* rawList = nullptr;
    std::unique_ptr<curl_slist, ListDeleter> recipients;
    // While the list grows its head may change, so the raw pointer stays in charge and the catch
    // block frees it. The unique_ptr takes over only once the list is complete.
    try {
        addRecipients(rawList, message.getRecipients(RecipientType::To));
        addRecipients(rawList, message.getRecipients(RecipientType::Cc));
        addRecipients(rawList, message.getRecipients(RecipientType::Bcc));
    } catch (...) {
        curl_slist_free_all(rawList);
        throw;
    }
    recipients.reset(rawList);

    // An IPv6 address goes into the URL in brackets.
    const std::string host
        = m_settings.host.find(':') == std::string::npos ? m_settings.host : "[" + m_settings.host + "]";
    const std::string url = "smtp://" + host + ":" + std::to_string(m_settings.port);
    const std::string from = "<" + message.from.address + ">";
    // Zero or less means the default. Further down the value is rounded up to whole seconds: 4500
    // ms gives 5, and 1 ms gives 1 instead of 0.
    const long timeoutMs = m_settings.timeoutMs > 0 ? m_settings.timeoutMs : DEFAULT_TIMEOUT_MS;
    char errorText[CURL_ERROR_SIZE] = {};
    CURL* handle = curl.get();
    curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
    curl_easy_setopt(handle, CURLOPT_MAIL_FROM, from.c_str());
    // libcurl copies the strings set above but keeps only the pointer to this list, so the list
    // must live through the transfer.
    curl_easy_setopt(handle, CURLOPT_MAIL_RCPT, recipients.get());
    curl_easy_setopt(handle, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(handle, CURLOPT_READFUNCTION, &readUpload);
    curl_easy_setopt(handle, CURLOPT_READDATA, &upload);
    curl_easy_setopt(handle, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(upload.data.size()));
    // Keeps libcurl from using signals for its time-outs, which could disturb other threads.
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, timeoutMs);
    const long deadlineMs = m_settings.deadlineMs > 0 ? m_settings.deadlineMs : SEND_DEADLINE_MS;
    curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, deadlineMs);
    // curl counts the reply time-out in whole seconds.
    curl_easy_setopt(handle, CURLOPT_SERVER_RESPONSE_TIMEOUT, (timeoutMs + 999) / 1000);
    const bool login = !m_settings.user.empty();
    // CURLUSESSL_ALL makes the send fail when TLS cannot be had; CURLUSESSL_TRY goes on without
    // it.
    curl_easy_setopt(
        handle, CURLOPT_USE_SSL, login ? static_cast<long>(CURLUSESSL_ALL) : static_cast<long>(CURLUSESSL_TRY));
    if (!m_settings.caFile.empty())
        curl_easy_setopt(handle, CURLOPT_CAINFO, m_settings.caFile.c_str());
    if (login) {
        curl_easy_setopt(handle, CURLOPT_USERNAME, m_settings.user.c_str());
        curl_easy_setopt(handle, CURLOPT_PASSWORD, m_settings.password.c_str());
    }

    logInfo(smtpClientLog, L"Sending mail through %s to %d recipients", fromUtf8(url),
        static_cast<long>(message.countRecipients()));
    // Taken before the transfer starts, so a time-out of the whole send falls after this moment.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(deadlineMs);
    const CURLcode result = curl_easy_perform(handle);
    if (result == CURLE_OK)
        return;
    // Closing the handle says QUIT and waits for the reply as long as for any other: a server that
    // held the send up would hold the close up as well. A failed send hangs up at once instead.
    curl_socket_t socket = CURL_SOCKET_BAD;
    // Without a live connection there is no socket to shut down. shutdown leaves the descriptor
    // open, because libcurl still owns it and closes it with the handle.
    if (curl_easy_getinfo(handle, CURLINFO_ACTIVESOCKET, &socket) == CURLE_OK && socket != CURL_SOCKET_BAD)
        ::shutdown(socket, SHUT_RDWR);
    std::string detail = std::string(curl_easy_strerror(result)) + (errorText[0] ? ": " + std::string(errorText) : "");
    // libcurl uses one code for connect, reply and whole-send time-outs, so the clock tells them
    // apart: with a 120000 ms deadline, a connect time-out after 4 seconds is not late and keeps
    // libcurl's own text.
    const bool late = result == CURLE_OPERATION_TIMEDOUT && std::chrono::steady_clock::now() >= deadline;
    if (late)
        detail = "the send took longer than " + std::to_string(deadlineMs) + " ms (" + detail + ")";
    logError(smtpClientLog, L"SMTP send through %s failed: %s", fromUtf8(url), fromUtf8(detail));
    throw SmtpError(result == CURLE_OPERATION_TIMEDOUT ? SmtpError::Kind::Timeout : SmtpError::Kind::Transport,
        "Sending mail through " + url + " failed: " + detail);
}

} // namespace ostrel::smtp
