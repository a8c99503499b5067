#pragma once
// Sends mails over SMTP. STARTTLS is used whenever the server offers it, with the server's
// certificate checked; with a login configured TLS is required, so a password never crosses the
// network in the clear. Blocks the calling thread for the whole dialogue; one client per thread.

#include <string>

namespace ostrel::smtp {

class MailMessage;

// How long one send may take in all when the settings say nothing else.
inline constexpr long SEND_DEADLINE_MS = 120000;

struct SmtpSettings {
    std::string host;
    int port = 25;
    std::string user; // empty: no login
    std::string password; // from the user's settings, never from a script
    std::string caFile; // certificates to trust instead of the system's; empty: the system's
    long timeoutMs = 4000; // for connecting and for each reply of the server
    // For the whole send (connecting, the dialogue and the message): a server that trickles its
    // replies or stops reading the message never holds the sender longer.
    long deadlineMs = SEND_DEADLINE_MS;
};

class SmtpClient {
public:
    explicit SmtpClient(SmtpSettings settings);

    // Sends the message to all its To, Cc and Bcc recipients. Throws SmtpError: InvalidMessage
    // for a header value with a line break or no recipient, Timeout for a silent server or a
    // send past its deadline,
    // Transport for everything else (the message names the server's reply when there was one).
    void send(const MailMessage& message);

    // The reply time-out: OSTREL_SMTP_TIMEOUT_MS when it holds a number, else 4000 ms.
    [[nodiscard]] static long timeoutFromEnvironment();

private:
    SmtpSettings m_settings;
};

} // namespace ostrel::smtp
