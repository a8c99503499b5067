/*
 * Builds the full text of a mail, header and content, as one string for the transport. render
 * calls getHeader, which refuses line breaks in header values before it writes anything, and then
 * adds the content. Both run encodeBody on the same body, so the encoding named in the header and
 * the bytes sent agree. With attachments the body becomes the first part of a multipart/mixed
 * mail, and its type lines move from the header into that part. Rendering changes nothing in the
 * message, so it can be repeated.
 */
#include "platform/smtp/MailMessage.h"

#include "platform/smtp/SmtpError.h"
#include "base/Base64Coder.h"
#include "base/Text.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace ostrel::smtp {

namespace {
// Fixed by the senders that read our mails' structure; never appears in a body we compose.
constexpr std::string_view BOUNDARY = "#BOUNDARY#";
// The line limit of SMTP mail, not counting the CR LF at the end.
constexpr std::size_t MAX_7BIT_LINE = 998;

void requireSingleLine(std::string_view value, std::string_view what)
{
    // CR and LF are each refused, even alone. The error quotes at most 80 bytes, so a long value
    // does not swamp the log.
    if (value.find_first_of("\r\n") != std::string_view::npos)
        throw SmtpError(SmtpError::Kind::InvalidMessage,
            "The mail's " + std::string(what) + " holds a line break: " + std::string(value.substr(0, 80)));
}

bool isAscii(std::string_view text)
{
    // The cast matters where char is signed: the byte 0xC3 would be -61 there and pass as smaller
    // than 0x80.
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Plain ASCII without NUL and with lines a relay accepts unchanged.
bool is7bitSafe(std::string_view text)
{
    std::size_t line = 0;
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte == 0 || byte >= 0x80)
            return false;
        // Only LF restarts the count, so a CR before it counts as part of the line: 998 characters
        // and a bare LF pass, the same line with CR LF reaches 999 and does not.
        line = (c == '\n') ? 0 : line + 1;
        if (line > MAX_7BIT_LINE)
            return false;
    }
    return true;
}

// ASCII text passes unchanged; other text goes as a whole into one encoded word, the base64 of its
// UTF-8 bytes. "é" (C3 A9) becomes "=?UTF-8?B?w6k=?=".
std::string encodeWord(std::string_view text)
{
    if (isAscii(text))
        return std::string(text);
    Base64Coder coder;
    coder.Encode(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    return "=?UTF-8?B?" + std::string(coder.encoded()) + "?=";
}

std::string joined(const std::vector<MailAddress>& list)
{
    std::string text;
    for (const MailAddress& address : list) {
        // The text is still empty at the first address, so commas stand only between addresses.
        if (!text.empty())
            text += ",";
        text += address.regularFormat();
    }
    return text;
}

// Every lone LF becomes CR LF; existing CR LF pairs stay.
std::string withCrLf(std::string_view text)
{
    std::string out;
    out.reserve(text.size() + text.size() / 40);
    for (std::size_t i = 0; i < text.size(); ++i) {
        // The look back goes to the input, not to the output: "a\nb\r\n" becomes "a\r\nb\r\n". A
        // LF at index 0 has nothing before it and gets its CR too.
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r'))
            out += '\r';
        out += text[i];
    }
    return out;
}

// substr stops at the end of a shorter string, so a type of fewer than five characters compares
// unequal instead of throwing.
bool isText(std::string_view contentType) { return contentType.substr(0, 5) == "text/"; }

// The Content-Type and Content-Transfer-Encoding lines of a body, and the body as sent.
struct EncodedBody {
    std::string headers;
    std::string content;
};

// The order of the tests decides: a 7-bit body stays readable whatever its type, and only then
// does a multipart body get 8bit and all else base64. With "text/plain", "Hello" goes as 7bit and
// "Grüße" as base64, both labelled UTF-8.
EncodedBody encodeBody(std::string_view contentType, std::string_view body)
{
    EncodedBody result;
    result.headers = "Content-Type: " + std::string(contentType);
    if (isText(contentType))
        result.headers += "; charset=UTF-8";
    result.headers += "\r\n";
    if (is7bitSafe(body)) {
        result.headers += "Content-Transfer-Encoding: 7bit\r\n";
        result.content = withCrLf(body);
    } else if (MailMessage::isMultipart(contentType)) {
        result.headers += "Content-Transfer-Encoding: 8bit\r\n";
        result.content = withCrLf(body);
    } else {
        result.headers += "Content-Transfer-Encoding: base64\r\n";
        result.content = MailMessage::encodeBase64Lines(body);
    }
    return result;
}

// A file name inside a quoted MIME parameter.
std::string quotedParameter(std::string_view value)
{
    std::string out;
    // A quote or backslash would break the quoted string and a line break would start a new header
    // line, so each becomes "_": a"b.txt is sent as "a_b.txt". This must come before encodeWord,
    // which would hide these characters in base64.
    for (char c : value)
        out += (c == '"' || c == '\\' || c == '\r' || c == '\n') ? '_' : c;
    return "\"" + encodeWord(out) + "\"";
}

} // namespace

std::string MailAddress::regularFormat() const
{
    if (name.empty())
        return address;
    return encodeWord(name) + " <" + address + ">";
}

bool MailMessage::isMultipart(std::string_view contentType) { return contentType.substr(0, 10) == "multipart/"; }

// The address is stored as given; line breaks in it are looked for in getHeader.
void MailMessage::addRecipient(MailAddress address, RecipientType type)
{
    switch (type) {
    case RecipientType::To:
        m_to.push_back(std::move(address));
        break;
    case RecipientType::Cc:
        m_cc.push_back(std::move(address));
        break;
    case RecipientType::Bcc:
        m_bcc.push_back(std::move(address));
        break;
    }
}

bool MailMessage::addMultipleRecipients(std::string_view text, RecipientType type)
{
    std::size_t start = 0;
    // start may equal the size: that pass reads the empty part after a trailing separator. For
    // "a@x;b@y", 7 characters long, start goes 0, 4, 8 and the loop ends.
    while (start <= text.size()) {
        // Without a further separator find_first_of gives npos, which min turns into the end of
        // the text.
        const std::size_t end = std::min(text.find_first_of(",;", start), text.size());
        const std::string_view part = text.substr(start, end - start);
        MailAddress address;
        const std::size_t open = part.find('<');
        if (open != std::string_view::npos) {
            const std::size_t close = part.find('>', open);
            if (close == std::string_view::npos)
                return false;
            // In "Ann <a@x>" open is 4 and close is 8, which gives the name "Ann" and the 3
            // characters "a@x". Text after the ">" is ignored.
            address.name = std::string(trimmedView(part.substr(0, open)));
            address.address = std::string(trimmedView(part.substr(open + 1, close - open - 1)));
        } else {
            address.address = std::string(trimmedView(part));
        }
        if (!address.address.empty())
            addRecipient(std::move(address), type);
        start = end + 1;
    }
    return true;
}

// The reference is to the message's own list, so it must not outlive the message.
const std::vector<MailAddress>& MailMessage::getRecipients(RecipientType type) const
{
    switch (type) {
    case RecipientType::Cc:
        return m_cc;
    case RecipientType::Bcc:
        return m_bcc;
    case RecipientType::To:
        break;
    }
    return m_to;
}

std::size_t MailMessage::countRecipients() const { return m_to.size() + m_cc.size() + m_bcc.size(); }

std::string MailMessage::formatDate(std::time_t now)
{
    // Mail dates need these English names, while strftime would follow the process locale.
    static constexpr std::array<const char*, 7> DAYS { "Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat" };
    static constexpr std::array<const char*, 12> MONTHS { "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep",
        "Oct", "Nov", "Dec" };
    std::tm local {};
    localtime_r(&now, &local);
    const long offsetMinutes = local.tm_gmtoff / 60;
    // The sign is taken off before the split into hours and minutes and printed once in front:
    // -12600 seconds give -210 minutes, then 210, then "-0330".
    const long absolute = offsetMinutes < 0 ? -offsetMinutes : offsetMinutes;
    std::array<char, 64> text {};
    std::snprintf(text.data(), text.size(), "%s, %02d %s %04d %02d:%02d:%02d %c%02ld%02ld", DAYS.at(local.tm_wday),
        local.tm_mday, MONTHS.at(local.tm_mon), local.tm_year + 1900, local.tm_hour, local.tm_min, local.tm_sec,
        offsetMinutes < 0 ? '-' : '+', absolute / 60, absolute % 60);
    return text.data();
}

std::string MailMessage::getHeader(std::time_t now) const
{
    requireSingleLine(subject, "subject");
    requireSingleLine(mailer, "mailer");
    requireSingleLine(contentType, "content type");
    for (const MailAddress* address : { &from, &replyTo }) {
        requireSingleLine(address->name, "sender");
        requireSingleLine(address->address, "sender");
    }
    // Bcc is checked too, though no Bcc line is written below: those addresses reach the server
    // only through SmtpClient's recipient list, so other receivers do not see them.
    for (const auto* list : { &m_to, &m_cc, &m_bcc })
        for (const MailAddress& address : *list) {
            requireSingleLine(address.name, "recipient");
            requireSingleLine(address.address, "recipient");
        }

    std::string header = "From: " + from.regularFormat() + "\r\nTo: " + joined(m_to) + "\r\n";
    if (!m_cc.empty())
        header += "Cc: " + joined(m_cc) + "\r\n";
    header += "Subject: " + encodeWord(subject) + "\r\nDate: " + formatDate(now) + "\r\nX-Mailer: " + mailer + "\r\n";
    if (!replyTo.address.empty())
        header += "Reply-To: " + replyTo.regularFormat() + "\r\n";
    header += "MIME-Version: 1.0\r\n";
    // This test must match the one in render. With attachments the header names only the
    // container, and render writes the body's own type lines after the first boundary.
    if (!m_attachments.empty())
        header += "Content-Type: multipart/mixed; boundary=\"" + std::string(BOUNDARY) + "\"\r\n";
    else
        header += encodeBody(contentType, m_body).headers;
    return header + "\r\n";
}

std::string MailMessage::render(std::time_t now) const
{
    std::string data = getHeader(now);
    if (m_attachments.empty())
        return data + encodeBody(contentType, m_body).content;
    const EncodedBody body = encodeBody(contentType, m_body);
    data += "\r\n--" + std::string(BOUNDARY) + "\r\n" + body.headers + "\r\n" + body.content;
    for (const MailAttachment& attachment : m_attachments) {
        requireSingleLine(attachment.contentType, "attachment type");
        // One CR LF before the boundary: it belongs to the boundary, and a second would end up
        // in the part before it.
        data += "\r\n--" + std::string(BOUNDARY) + "\r\nContent-Type: " + attachment.contentType
            + "; name=" + quotedParameter(attachment.fileName)
            + "\r\nContent-Transfer-Encoding: base64\r\nContent-Disposition: attachment; filename="
            + quotedParameter(attachment.title) + "\r\n\r\n" + encodeBase64Lines(attachment.data);
    }
    // The "--" after the boundary marks the end of the last part; without it a reader would expect
    // another.
    return data + "\r\n--" + std::string(BOUNDARY) + "--\r\n";
}

std::string MailMessage::encodeBase64Lines(std::string_view data)
{
    Base64Coder coder;
    coder.Encode(reinterpret_cast<const std::uint8_t*>(data.data()), data.size());
    const std::string_view encoded = coder.encoded();
    std::string out;
    // Two characters more for every 76 is 1/38, and the last 2 cover a short final line: 100
    // encoded characters make lines of 76 and 24, 104 in all, which is just what 100 + 2 + 2
    // reserves.
    out.reserve(encoded.size() + encoded.size() / 38 + 2);
    for (std::size_t at = 0; at < encoded.size(); at += 76)
        out.append(encoded.substr(at, 76)).append("\r\n");
    // The loop does not run for empty data; this line keeps the result ending in CR LF for every
    // input.
    if (encoded.empty())
        out = "\r\n";
    return out;
}

} // namespace ostrel::smtp
