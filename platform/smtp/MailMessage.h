#pragma once
// A mail as the SMTP client sends it: sender, To, Cc and Bcc recipients, subject, a body of a
// given content type and file attachments. Texts are UTF-8. Rendering refuses a header value
// holding a line break (a subject or address expanded from page content must not add headers),
// labels text as UTF-8 and picks a transfer encoding that survives any relay: 7bit when the
// text allows, else base64 (8bit for a multipart body, which may not be encoded).

#include <ctime>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel::smtp {

struct MailAddress {
    std::string name; // shown to the receiver; may be empty
    std::string address;

    // "name <address>", or the address alone when there is no name. Names outside plain ASCII
    // become an RFC 2047 encoded word.
    [[nodiscard]] std::string regularFormat() const;
};

enum class RecipientType { To = 0, Cc = 1, Bcc = 2 };

struct MailAttachment {
    std::string fileName; // the attached file's name, no folder
    std::string title; // the name the receiver sees
    std::string contentType = "application/octet-stream";
    std::string data; // the raw bytes
};

class MailMessage {
public:
    // The content type of a multipart body the caller composed itself (boundary and all).
    [[nodiscard]] static bool isMultipart(std::string_view contentType);

    MailAddress from;
    MailAddress replyTo;
    std::string subject;
    std::string mailer = "Ostrel";
    std::string contentType = "text/plain";

    void addRecipient(MailAddress address, RecipientType type);
    // Splits the text at "," and ";"; a part "name <address>" gives a named recipient, a part
    // without "<" an address alone; empty parts are skipped. A "<" without a later ">" ends the
    // reading with false (recipients of earlier parts stay).
    bool addMultipleRecipients(std::string_view text, RecipientType type);
    [[nodiscard]] const std::vector<MailAddress>& getRecipients(RecipientType type) const;
    [[nodiscard]] std::size_t countRecipients() const;

    void setBody(std::string body) { m_body = std::move(body); }
    [[nodiscard]] const std::string& getBody() const { return m_body; }
    void addAttachment(MailAttachment attachment) { m_attachments.push_back(std::move(attachment)); }
    [[nodiscard]] const std::vector<MailAttachment>& getAttachments() const { return m_attachments; }

    // The header lines up to and including the empty line. Throws SmtpError (InvalidMessage)
    // when a header value holds CR or LF.
    [[nodiscard]] std::string getHeader(std::time_t now) const;
    // Header and content as sent after DATA, every line ending in CR LF; dot-stuffing is the
    // transport's. Throws as getHeader.
    [[nodiscard]] std::string render(std::time_t now) const;

    // Base64 with a CR LF after every 76 characters and after the last line.
    [[nodiscard]] static std::string encodeBase64Lines(std::string_view data);
    // "Sat, 01 Feb 2025 13:04:05 +0530" in local time with English names.
    [[nodiscard]] static std::string formatDate(std::time_t now);

private:
    std::vector<MailAddress> m_to;
    std::vector<MailAddress> m_cc;
    std::vector<MailAddress> m_bcc;
    std::string m_body;
    std::vector<MailAttachment> m_attachments;
};

} // namespace ostrel::smtp
