/*
 * Loads stylesheets and runs them over XML, rewording errors of the xslt layer as messages for the
 * user. LoadXsl rewords each XsltError; the two transforms do so for malformed XML and let the
 * other kinds through. A stylesheet from LoadXsl can go to either transform: Transform takes and
 * returns wide text, while TransformToFile takes UTF-8 bytes and has the result written to a path.
 */
#include "core/report/XslUtils.h"

#include "base/GenericException.h"
#include "base/Logging.h"
#include "base/TempFile.h"
#include "platform/xslt/XsltError.h"

namespace ostrel {

log4cpp::Category& XslUtils::log = logCategory("XslUtils");

namespace {

constexpr std::wstring_view LOAD_XSL_FAILED = L"Failed to load XSL: ";
constexpr std::wstring_view LOAD_XML_FAILED = L"Failed to load XML for transform: ";
constexpr std::wstring_view UNKNOWN_ERROR = L"Unknown Error";
constexpr std::wstring_view PARSE_FAILED
    = L"Failed to parse XML to be transformed. Error at line %d: %s\r\n\r\nThe XML content causing the error has "
      L"been saved in the following file: \r\n\r\n    %s";
constexpr std::wstring_view XSL_CREATED = L"Successfully created xsl document for path %s";
constexpr std::wstring_view XML_CREATED = L"Successfully created xml document for transform";
// The size only: the text holds the script, passwords typed into its forms and masked variables among it.
constexpr std::wstring_view TRANSFORMING = L"Transforming XML: %d bytes";
constexpr std::wstring_view TRANSFORMED = L"Successful XSL transform";

// An error without a reason yields "Unknown Error", so that no message stops after its colon.
std::wstring reasonOf(const xslt::XsltError& error)
{
    return error.getReason().empty() ? std::wstring(UNKNOWN_ERROR) : fromUtf8(error.getReason());
}

} // namespace

xslt::Stylesheet XslUtils::LoadXsl(const std::filesystem::path& path)
{
    logDebug(log, XSL_CREATED, path.string());
    try {
        return xslt::Stylesheet::loadFile(path);
    } catch (const xslt::XsltError& error) {
        throw GenericException(std::wstring(LOAD_XSL_FAILED) + reasonOf(error));
    }
}

std::wstring XslUtils::Transform(const xslt::Stylesheet& stylesheet, std::wstring_view xml)
{
    try {
        return fromUtf8(stylesheet.transform(toUtf8(xml)));
    } catch (const xslt::XsltError& error) {
        // The bare throw passes the caught error on with its kind and reason intact.
        if (error.getKind() != xslt::XsltError::Kind::XmlParse)
            throw;
        throw GenericException(std::wstring(LOAD_XML_FAILED) + reasonOf(error));
    }
}

void XslUtils::TransformToFile(const xslt::Stylesheet& stylesheet, std::string_view xml,
    const std::filesystem::path& path, xslt::WriteMode mode, const xslt::Parameters& parameters)
{
    logDebug(log, TRANSFORMING, xml.size());
    try {
        stylesheet.transformToFile(xml, path, mode, parameters);
    } catch (const xslt::XsltError& error) {
        if (error.getKind() != xslt::XsltError::Kind::XmlParse)
            throw;
        // Kept for the user: the message points at it. It is private (0600) because it holds
        // the document's variable values.
        TempFile copy("xml");
        copy.write(xml);
        // Must come before the throw, which destroys copy on the way out: the file has to outlast
        // this object for the path in the message to lead anywhere.
        copy.keep();
        throw GenericException(PARSE_FAILED, error.getLine(), reasonOf(error), copy.path().string());
    }
    logDebug(log, XML_CREATED);
    logDebug(log, TRANSFORMED);
}

} // namespace ostrel
