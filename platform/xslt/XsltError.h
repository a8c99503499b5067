#pragma once
// A failure to load a stylesheet, parse the XML to transform, transform it or write the result.
// The message carries the texts libxml2 and libxslt reported, one per line.

#include "base/GenericException.h"

#include <string>

namespace ostrel::xslt {

class XsltError : public GenericException {
public:
    enum class Kind { StylesheetLoad, XmlParse, Transform, Output };

    // `source`: the stylesheet's path (or "memory"), or the output path for Kind::Output.
    // `detail`: every library message with its location. `reason`: the first error's own words
    // (the first line of `detail` when not given). `line`: that error's line, 0 when unknown.
    XsltError(Kind kind, std::string source, std::string detail, int line = 0, std::string reason = {});

    [[nodiscard]] Kind getKind() const noexcept { return m_kind; }
    [[nodiscard]] const std::string& getSource() const noexcept { return m_source; }
    [[nodiscard]] const std::string& getDetail() const noexcept { return m_detail; }
    [[nodiscard]] const std::string& getReason() const noexcept { return m_reason; }
    [[nodiscard]] int getLine() const noexcept { return m_line; }

private:
    Kind m_kind;
    std::string m_source;
    std::string m_detail;
    std::string m_reason;
    int m_line;
};

} // namespace ostrel::xslt
