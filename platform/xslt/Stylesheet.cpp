#include "platform/xslt/Stylesheet.h"

#include "base/UniqueFd.h"

#include "base/GenericException.h"
#include "base/Logging.h"
#include "base/MiscFiles.h"
#include "platform/xslt/LibraryGuard.h"
#include "platform/xslt/XsltError.h"

#include <libxml/parser.h>
#include <libxslt/transform.h>
#include <libxslt/variables.h>
#include <libxslt/xslt.h>
#include <libxslt/xsltInternals.h>
#include <libxslt/xsltutils.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

namespace ostrel::xslt {

log4cpp::Category& Stylesheet::log = logCategory("Stylesheet");

namespace {

using detail::ErrorCollector;

// Stylesheets may declare entities and a DTD of their own, but never load from the network.
constexpr int STYLESHEET_OPTIONS = XSLT_PARSE_OPTIONS | XML_PARSE_NONET;
// The XML to transform gets its internal entities expanded; external ones are refused by the
// collector while it is parsed, so "SYSTEM 'file:///etc/passwd'" reads nothing.
constexpr int INPUT_OPTIONS = XML_PARSE_NOENT | XML_PARSE_NONET;
constexpr const char* MEMORY_SOURCE = "memory";

struct DocDeleter {
    void operator()(xmlDoc* doc) const noexcept { xmlFreeDoc(doc); }
};
struct StyleDeleter {
    void operator()(xsltStylesheet* style) const noexcept { xsltFreeStylesheet(style); }
};
struct ContextDeleter {
    void operator()(xsltTransformContext* context) const noexcept { xsltFreeTransformContext(context); }
};
struct XmlFree {
    void operator()(xmlChar* text) const noexcept { xmlFree(text); }
};
using DocPtr = std::unique_ptr<xmlDoc, DocDeleter>;
using StylePtr = std::unique_ptr<xsltStylesheet, StyleDeleter>;
using ContextPtr = std::unique_ptr<xsltTransformContext, ContextDeleter>;

const xmlChar* xmlText(const std::string& text) { return reinterpret_cast<const xmlChar*>(text.c_str()); }

using Fd = UniqueFd;

bool writeAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

[[noreturn]] void throwLibraryError(XsltError::Kind kind, const std::string& source, const ErrorCollector& errors)
{
    throw XsltError(kind, source, errors.text(), errors.firstLine(), errors.firstReason());
}

[[noreturn]] void throwOutputError(const std::filesystem::path& path, int error)
{
    throw XsltError(XsltError::Kind::Output, path.string(), std::strerror(error));
}

void appendToFile(const std::filesystem::path& path, std::string_view bytes)
{
    Fd file(::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666));
    if (file.get() < 0 || !writeAll(file.get(), bytes) || !file.close())
        throwOutputError(path, errno);
}

// The one atomic save: beside the old file, synced, then renamed over it.
void replaceFile(const std::filesystem::path& path, std::string_view bytes)
{
    try {
        MiscUtils::writeFileReplacing(path, bytes);
    } catch (const GenericException& error) {
        throw XsltError(XsltError::Kind::Output, path.string(), toUtf8(error.getMessage()));
    }
}

} // namespace

struct Stylesheet::Impl {
    StylePtr style;
    std::string source;
    xsltSecurityPrefsPtr prefs = nullptr;

    // Takes ownership of `doc` whether or not it compiles.
    static std::unique_ptr<Impl> compile(DocPtr doc, std::string source, const ErrorCollector& errors);
    [[nodiscard]] std::string run(std::string_view xml, const Parameters& parameters) const;
};

std::unique_ptr<Stylesheet::Impl> Stylesheet::Impl::compile(
    DocPtr doc, std::string source, const ErrorCollector& errors)
{
    if (!doc)
        throwLibraryError(XsltError::Kind::StylesheetLoad, source, errors);
    StylePtr style(xsltParseStylesheetDoc(doc.get()));
    if (!style) // the document stays ours when it does not compile
        throwLibraryError(XsltError::Kind::StylesheetLoad, source, errors);
    (void)doc.release(); // now owned by the stylesheet
    if (style->errors != 0)
        throwLibraryError(XsltError::Kind::StylesheetLoad, source, errors);
    auto impl = std::make_unique<Impl>();
    impl->style = std::move(style);
    impl->source = std::move(source);
    logDebug(log, L"Loaded stylesheet %s", impl->source);
    return impl;
}

std::string Stylesheet::Impl::run(std::string_view xml, const Parameters& parameters) const
{
    ErrorCollector errors(ErrorCollector::ExternalEntities::Refuse);
    if (xml.size() > static_cast<std::size_t>(INT_MAX))
        throw XsltError(XsltError::Kind::XmlParse, source, "the XML is too large", 0);
    const DocPtr input(xmlReadMemory(xml.data(), static_cast<int>(xml.size()), nullptr, nullptr, INPUT_OPTIONS));
    if (!input)
        throwLibraryError(XsltError::Kind::XmlParse, source, errors);
    errors.setRefuseEntities(ErrorCollector::ExternalEntities::Allow);

    const ContextPtr context(xsltNewTransformContext(style.get(), input.get()));
    if (!context)
        throwLibraryError(XsltError::Kind::Transform, source, errors);
    if (xsltSetCtxtSecurityPrefs(prefs, context.get()) != 0)
        throw XsltError(XsltError::Kind::Transform, source, "the security preferences cannot be applied");
    xsltSetCtxtParseOptions(context.get(), STYLESHEET_OPTIONS);
    for (const Parameter& parameter : parameters) {
        if (xsltQuoteOneUserParam(context.get(), xmlText(parameter.name), xmlText(parameter.value)) != 0)
            throwLibraryError(XsltError::Kind::Transform, source, errors);
    }
    const DocPtr result(xsltApplyStylesheetUser(style.get(), input.get(), nullptr, nullptr, nullptr, context.get()));
    // A refused write or read marks the context failed even when a partial result comes back.
    if (!result || context->state != XSLT_STATE_OK)
        throwLibraryError(XsltError::Kind::Transform, source, errors);

    xmlChar* buffer = nullptr;
    int length = 0;
    if (xsltSaveResultToString(&buffer, &length, result.get(), style.get()) != 0)
        throwLibraryError(XsltError::Kind::Transform, source, errors);
    const std::unique_ptr<xmlChar, XmlFree> owned(buffer);
    std::string output = owned
        ? std::string(reinterpret_cast<const char*>(owned.get()), static_cast<std::size_t>(length))
        : std::string();
    if (log.isDebugEnabled())
        logDebug(log, L"Transformed %d bytes with %s into %d bytes%s", xml.size(), source, output.size(),
            errors.isEmpty() ? std::string() : "; messages:\n" + errors.text());
    return output;
}

Stylesheet::Stylesheet(std::unique_ptr<Impl> impl)
    : m_impl(std::move(impl))
{
    m_impl->prefs = detail::initialiseLibraries();
}

Stylesheet::Stylesheet(Stylesheet&&) noexcept = default;
Stylesheet& Stylesheet::operator=(Stylesheet&&) noexcept = default;
Stylesheet::~Stylesheet() = default;

Stylesheet Stylesheet::loadFile(const std::filesystem::path& path)
{
    (void)detail::initialiseLibraries();
    const ErrorCollector errors;
    DocPtr doc(xmlReadFile(path.c_str(), nullptr, STYLESHEET_OPTIONS));
    return Stylesheet(Impl::compile(std::move(doc), path.string(), errors));
}

Stylesheet Stylesheet::loadMemory(std::string_view xsl, const std::string& baseUrl)
{
    (void)detail::initialiseLibraries();
    const ErrorCollector errors;
    if (xsl.size() > static_cast<std::size_t>(INT_MAX))
        throw XsltError(XsltError::Kind::StylesheetLoad, MEMORY_SOURCE, "the stylesheet is too large");
    DocPtr doc(xmlReadMemory(xsl.data(), static_cast<int>(xsl.size()), baseUrl.empty() ? nullptr : baseUrl.c_str(),
        nullptr, STYLESHEET_OPTIONS));
    return Stylesheet(Impl::compile(std::move(doc), MEMORY_SOURCE, errors));
}

std::string Stylesheet::transform(std::string_view xml, const Parameters& parameters) const
{
    return m_impl->run(xml, parameters);
}

void Stylesheet::transformToFile(
    std::string_view xml, const std::filesystem::path& path, WriteMode mode, const Parameters& parameters) const
{
    const std::string output = m_impl->run(xml, parameters);
    if (mode == WriteMode::Append)
        appendToFile(path, output);
    else
        replaceFile(path, output);
    logDebug(log, L"Wrote the transformation result to %s", path.string());
}

} // namespace ostrel::xslt
