#pragma once
// Turns a written HTML report or page into a multipart/related mail body: each local image the
// HTML names is embedded once and its references point at the embedded part ("cid:"). Only images
// that lie inside the image folder are read (a page's "../../x" cannot mail a local file); remote
// images, data URLs and images that cannot be read keep their references unchanged.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace log4cpp {
class Category;
}

namespace ostrel {

struct HtmlMail {
    std::string contentType; // multipart/related with its boundary
    std::string body; // preamble, the HTML part, the image parts and the closing boundary
    std::vector<std::string> embedded; // the image sources embedded, in order of first reference
};

class MailComposer {
public:
    static constexpr std::string_view BOUNDARY = "==boundary-1";

    [[nodiscard]] static HtmlMail composeHtml(
        std::string_view html, const std::filesystem::path& imageFolder, log4cpp::Category& log);
    // The MIME type of image bytes by their signature, else by the name's extension;
    // "application/octet-stream" when neither tells.
    [[nodiscard]] static std::string imageContentType(std::string_view bytes, std::string_view name);
    // The file a source names inside the folder; empty when it names a remote resource, a data
    // URL, an absolute path or anything outside the folder.
    [[nodiscard]] static std::filesystem::path localImage(
        const std::filesystem::path& imageFolder, std::string_view source);
};

} // namespace ostrel
