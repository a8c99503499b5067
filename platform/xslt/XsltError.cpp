/*
 * Words the message of a stylesheet failure by its kind and keeps the parts for callers.
 */
#include "platform/xslt/XsltError.h"

namespace ostrel::xslt {

namespace {

std::wstring messageFor(XsltError::Kind kind, const std::string& source, const std::string& detail, int line)
{
    switch (kind) {
    case XsltError::Kind::StylesheetLoad:
        return format(L"The stylesheet %s cannot be loaded:\n%s", source, detail);
    case XsltError::Kind::XmlParse:
        return format(L"The XML to transform with %s cannot be parsed (line %d):\n%s", source, line, detail);
    case XsltError::Kind::Transform:
        return format(L"The transformation with %s failed:\n%s", source, detail);
    // Output leaves the switch, so every path ends in a return.
    case XsltError::Kind::Output:
        break;
    }
    return format(L"The transformation result cannot be written to %s: %s", source, detail);
}

} // namespace

// The base class reads source and detail before they are moved from. m_reason then reads m_detail,
// not the parameter, and so needs m_detail declared before it: "a\nb" gives "a".
XsltError::XsltError(Kind kind, std::string source, std::string detail, int line, std::string reason)
    : GenericException(messageFor(kind, source, detail, line))
    , m_kind(kind)
    , m_source(std::move(source))
    , m_detail(std::move(detail))
    , m_reason(reason.empty() ? m_detail.substr(0, m_detail.find('\n')) : std::move(reason))
    , m_line(line)
{
}

} // namespace ostrel::xslt
