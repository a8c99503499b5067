/*
 * Builds the two kinds of HTML form body as strings held wholly in memory. The URL-encoded form
 * escapes each name and value by itself and joins the pairs. The multipart form first settles on a
 * boundary that no part's data contains, then writes each part's headers and raw data between
 * delimiter lines. Neither keeps state between calls, apart from a random generator per thread
 * that supplies boundaries.
 */
#include "platform/http/Forms.h"

#include "base/GenericException.h"

#include <random>

namespace ostrel::http {

namespace {

constexpr std::string_view CRLF = "\r\n";
constexpr std::size_t MAX_BOUNDARY = 70;

bool isFormSafe(unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '*' || c == '-'
        || c == '.' || c == '_';
}

// Field and file names go into a quoted-string: quotes and line breaks would end it early.
std::string quoteDispositionValue(std::string_view text)
{
    std::string quoted = "\"";
    for (char c : text) {
        switch (c) {
        case '"':
            quoted += "%22";
            break;
        case '\r':
            quoted += "%0D";
            break;
        case '\n':
            quoted += "%0A";
            break;
        default:
            quoted += c;
        }
    }
    return quoted + '"';
}

bool occursInParts(const std::vector<MultipartPart>& parts, std::string_view boundary)
{
    for (const MultipartPart& part : parts) {
        if (part.data.find(boundary) != std::string::npos)
            return true;
    }
    return false;
}

std::string randomBoundary()
{
    static constexpr std::string_view ALPHABET = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
    // One generator per thread, seeded on that thread's first use, so concurrent callers need no
    // lock.
    thread_local std::mt19937 generator { std::random_device {}() };
    // Both ends are inclusive, hence the - 1: picks run from 0 to 61.
    std::uniform_int_distribution<std::size_t> pick(0, ALPHABET.size() - 1);
    std::string boundary = "----OstrelFormBoundary";
    for (int i = 0; i < 16; ++i)
        boundary += ALPHABET[pick(generator)];
    return boundary;
}

} // namespace

std::string urlEncodeFormComponent(std::string_view text)
{
    static constexpr char HEX[] = "0123456789ABCDEF";
    std::string encoded;
    encoded.reserve(text.size());
    for (char c : text) {
        // Plain char may be signed: without the cast a byte such as 0xE9 could be negative and
        // index outside HEX. As unsigned it splits into 14 and 9, giving "%E9".
        const auto byte = static_cast<unsigned char>(c);
        if (isFormSafe(byte)) {
            encoded += c;
        } else if (byte == ' ') {
            encoded += '+';
        } else {
            encoded += '%';
            encoded += HEX[byte >> 4];
            encoded += HEX[byte & 0x0F];
        }
    }
    return encoded;
}

std::string encodeUrlEncodedForm(const std::vector<FormField>& fields)
{
    std::string body;
    for (const FormField& field : fields) {
        // Every field adds at least "=", so an empty body means the first field; two wholly empty
        // fields give "=&=".
        if (!body.empty())
            body += '&';
        body += urlEncodeFormComponent(field.name);
        body += '=';
        body += urlEncodeFormComponent(field.value);
    }
    return body;
}

MultipartBody encodeMultipart(const std::vector<MultipartPart>& parts, std::string boundary)
{
    if (boundary.empty()) {
        // An empty argument asks for a generated boundary, redrawn until no part's data contains
        // it; at 38 characters it stays within MAX_BOUNDARY.
        do
            boundary = randomBoundary();
        while (occursInParts(parts, boundary));
    } else if (boundary.size() > MAX_BOUNDARY || occursInParts(parts, boundary)) {
        throw GenericException(L"The multipart boundary %s is too long or occurs in the form data", boundary);
    }
    MultipartBody result;
    result.contentType = "multipart/form-data; boundary=" + boundary;
    std::string& body = result.body;
    for (const MultipartPart& part : parts) {
        body += "--";
        body += boundary;
        body += CRLF;
        body += "Content-Disposition: form-data; name=";
        body += quoteDispositionValue(part.name);
        if (!part.fileName.empty()) {
            body += "; filename=";
            body += quoteDispositionValue(part.fileName);
        }
        body += CRLF;
        const std::string contentType = part.contentType.empty() && !part.fileName.empty()
            ? std::string("application/octet-stream")
            : part.contentType;
        if (!contentType.empty()) {
            body += "Content-Type: ";
            body += contentType;
            body += CRLF;
        }
        // The empty line ends the part's headers and is needed even when no Content-Type was
        // written.
        body += CRLF;
        body += part.data;
        // This line break belongs to the next delimiter, not to the data, which therefore goes in
        // unchanged.
        body += CRLF;
    }
    // The trailing "--" marks the end; with no parts, this closing line is the whole body.
    body += "--";
    body += boundary;
    body += "--";
    body += CRLF;
    return result;
}

} // namespace ostrel::http
