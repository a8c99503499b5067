/*
 * Rewrites a page's HTML into one MIME body that carries its local pictures along. The img tags
 * are visited in order: text between them is copied, a source not yet embedded is resolved to a
 * file inside the image folder, and its bytes decide the declared type. The HTML and the image
 * parts grow in separate strings and are joined last, because the HTML part comes first and its
 * transfer encoding depends on the finished text. A picture that cannot be read costs only itself,
 * and its tag stays as it was.
 */
#include "app/items/save/MailComposer.h"

#include "platform/smtp/MailMessage.h"
#include "base/GenericException.h"
#include "base/Logging.h"
#include "base/MiscFiles.h"

#include <boost/regex.hpp>

#include <algorithm>
#include <set>

namespace ostrel {

namespace {
constexpr std::string_view PREAMBLE
    = "This is a Ostrel HTML Report.  You need a MIME compatible mail client to view it.\n";
// Group 1 holds the attributes before src and group 2 the source. The match ends at the source's
// closing quote, so the rest of the tag is copied along with the text that follows.
const char* const IMG_PATTERN = "<img([^>]*)src=['\"]([^'>\"]*)['\"]";

// substr shortens the count to what is there, so a text shorter than the prefix compares unequal
// instead of throwing.
bool startsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// Mail lines may hold at most 998 characters before the line end, and 7bit allows neither NUL nor
// bytes from 0x80 up. A line of 998 passes; the 999th character makes the caller use base64.
bool is7bitSafe(std::string_view text)
{
    std::size_t line = 0;
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte == 0 || byte >= 0x80)
            return false;
        line = c == '\n' ? 0 : line + 1;
        if (line > 998)
            return false;
    }
    return true;
}

std::string lower(std::string_view text)
{
    std::string out(text);
    std::transform(
        out.begin(), out.end(), out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}
} // namespace

// The signature is tried first because a file's extension can be wrong. SVG is text without a
// fixed signature, so only its extension can tell.
std::string MailComposer::imageContentType(std::string_view bytes, std::string_view name)
{
    if (startsWith(bytes, "\x89PNG\r\n\x1a\n"))
        return "image/png";
    if (startsWith(bytes, "GIF87a") || startsWith(bytes, "GIF89a"))
        return "image/gif";
    if (startsWith(bytes, "\xff\xd8\xff"))
        return "image/jpeg";
    if (startsWith(bytes, "BM"))
        return "image/bmp";
    // A RIFF file holds a four-byte size after its tag and the format name at offset 8. The length
    // test comes first because substr throws when its start lies past the end.
    if (bytes.size() >= 12 && startsWith(bytes, "RIFF") && bytes.substr(8, 4) == "WEBP")
        return "image/webp";
    const std::string extension = lower(std::filesystem::path(name).extension().string());
    if (extension == ".svg")
        return "image/svg+xml";
    if (extension == ".png")
        return "image/png";
    if (extension == ".gif")
        return "image/gif";
    if (extension == ".jpg" || extension == ".jpeg")
        return "image/jpeg";
    return "application/octet-stream";
}

std::filesystem::path MailComposer::localImage(const std::filesystem::path& imageFolder, std::string_view source)
{
    namespace fs = std::filesystem;
    std::string relative(source);
    std::replace(relative.begin(), relative.end(), '\\', '/');
    // A scheme ("http:", "data:", "file:", "cid:") or an absolute path is never read.
    const std::size_t colon = relative.find(':');
    if (relative.empty() || relative.front() == '/' || (colon != std::string::npos && colon < relative.find('/')))
        return {};
    std::error_code error;
    const fs::path folder = fs::weakly_canonical(imageFolder, error);
    if (error)
        return {};
    // Resolves ".." and symbolic links before the comparison, which would otherwise judge the path
    // by its spelling rather than by where it leads.
    const fs::path file = fs::weakly_canonical(folder / relative, error);
    if (error)
        return {};
    // Inside the folder: the folder's components are a proper prefix of the file's.
    const auto mismatch = std::mismatch(folder.begin(), folder.end(), file.begin(), file.end());
    if (mismatch.first != folder.end() || mismatch.second == file.end())
        return {};
    return file;
}

HtmlMail MailComposer::composeHtml(
    std::string_view html, const std::filesystem::path& imageFolder, log4cpp::Category& log)
{
    HtmlMail mail;
    // The boundary contains "=", which MIME allows in a parameter only inside quotes.
    mail.contentType = "multipart/related; boundary=\"" + std::string(BOUNDARY) + "\"; type=\"text/html\"";
    logDebug(log, L"Image directory is %s", imageFolder.wstring());

    std::string parts;
    std::set<std::string> embedded;
    std::string rewritten;
    try {
        const boost::regex pattern(IMG_PATTERN);
        auto from = html.begin();
        for (boost::cregex_iterator it(html.begin(), html.end(), pattern), end; it != end; ++it) {
            const boost::cmatch& match = *it;
            const std::string source = match[2].str();
            rewritten.append(from, match[0].first);
            from = match[0].second;
            // A source already embedded needs only its reference rewritten. One that failed is not
            // remembered, so its next tag tries the file again.
            bool embeddable = embedded.count(source) != 0;
            if (!embeddable) {
                const std::filesystem::path file = localImage(imageFolder, source);
                std::string bytes;
                try {
                    if (file.empty())
                        throw GenericException(std::wstring(L"not a file inside the image folder"));
                    MiscUtils::readFile(file.wstring(), bytes);
                    logDebug(log, L"Found embedded image reference %s", source);
                    embedded.insert(source);
                    mail.embedded.push_back(source);
                    parts += "\n--" + std::string(BOUNDARY) + "\nContent-Type: " + imageContentType(bytes, source)
                        + "\nContent-ID: <" + source + ">\nContent-Transfer-Encoding: base64\n"
                        + "Content-Disposition: inline; filename=\"" + file.filename().string() + "\"\n\n"
                        + smtp::MailMessage::encodeBase64Lines(bytes) + "\n";
                    embeddable = true;
                } catch (const std::exception& e) {
                    logDebug(log, L"Unable to encode image %s: %s", source, fromUtf8(e.what()));
                }
            }
            // The Content-ID is the source text itself, so both must be spelled alike:
            // src='x/y.png' becomes src="cid:x/y.png" and finds the part with <x/y.png>.
            if (embeddable)
                rewritten += "<img" + match[1].str() + "src=\"cid:" + source + "\"";
            else
                rewritten.append(match[0].first, match[0].second);
        }
        rewritten.append(from, html.end());
    } catch (const std::runtime_error& e) {
        logError(log, L"Unable to execute regular expression due to error:  %s", fromUtf8(e.what()));
        rewritten.clear();
        parts.clear();
        mail.embedded.clear();
    }

    mail.body = std::string(PREAMBLE) + "--" + std::string(BOUNDARY) + "\nContent-Type: text/html; charset=UTF-8\n";
    // Tested on the rewritten text, since each "cid:" adds four characters to its line and may
    // push it over the limit.
    if (is7bitSafe(rewritten))
        mail.body += "Content-Transfer-Encoding: 7bit\n\n" + rewritten;
    else
        mail.body += "Content-Transfer-Encoding: base64\n\n" + smtp::MailMessage::encodeBase64Lines(rewritten);
    // The newline before a boundary belongs to the boundary, so it adds nothing to the part it
    // closes.
    mail.body += parts + "\n--" + std::string(BOUNDARY) + "--\n";
    return mail;
}

} // namespace ostrel
