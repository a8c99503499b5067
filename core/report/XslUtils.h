#pragma once
// Loading stylesheets and transforming XML text or bytes with them, with the messages users see
// when that fails. The reports, the JMeter export, the summary view and the document's export
// operation go through here rather than through the xslt layer directly.

#include "platform/xslt/Stylesheet.h"

#include <filesystem>
#include <string>
#include <string_view>

namespace log4cpp {
class Category;
}

namespace ostrel {

class XslUtils {
public:
    // Throws GenericException "Failed to load XSL: <reason>" when the file is missing or not a
    // valid stylesheet.
    [[nodiscard]] static xslt::Stylesheet LoadXsl(const std::filesystem::path& path);

    // Transforms XML text; the result is decoded from UTF-8. Malformed XML throws
    // GenericException "Failed to load XML for transform: <reason>"; a failed transformation
    // throws xslt::XsltError.
    [[nodiscard]] static std::wstring Transform(const xslt::Stylesheet& stylesheet, std::wstring_view xml);

    // Transforms UTF-8 XML bytes and writes the result as the stylesheet produced it, replacing
    // `path` or appending to it. Malformed XML is copied to a new private temporary ".xml" file
    // that stays behind for the user to inspect, and throws GenericException naming the line,
    // the reason and that file. A failed transformation or write throws xslt::XsltError.
    static void TransformToFile(const xslt::Stylesheet& stylesheet, std::string_view xml,
        const std::filesystem::path& path, xslt::WriteMode mode, const xslt::Parameters& parameters = {});

    static log4cpp::Category& log;
};

} // namespace ostrel
