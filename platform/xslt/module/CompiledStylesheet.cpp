/*
 * Compiles stylesheets and applies them to XML held in memory, and gives these operations out as a
 * table of function pointers through one C entry. Both loaders set up the libraries, parse with an
 * ErrorCollector alive and hand the document to compile, which joins the stylesheet to its source
 * name and the process's security preferences. transform parses its input, builds a context for
 * that one run, applies the stylesheet and serialises the result. The collector has to be alive
 * before the first library call of an operation, since the XsltError thrown on failure is filled
 * from it.
 */
#include "platform/xslt/XsltModule.h"

#include "base/Logging.h"
#include "platform/xslt/XsltError.h"
#include "platform/xslt/module/LibraryGuard.h"

#include <libxml/parser.h>
#include <libxslt/transform.h>
#include <libxslt/variables.h>
#include <libxslt/xslt.h>
#include <libxslt/xsltInternals.h>
#include <libxslt/xsltutils.h>

#include <climits>

namespace ostrel::xslt {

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
// Text that libxml2 allocated has to go back through xmlFree, not delete.
struct XmlFree {
    void operator()(xmlChar* text) const noexcept { xmlFree(text); }
};
using DocPtr = std::unique_ptr<xmlDoc, DocDeleter>;
using StylePtr = std::unique_ptr<xsltStylesheet, StyleDeleter>;
using ContextPtr = std::unique_ptr<xsltTransformContext, ContextDeleter>;

// The pointer is valid only while the string lives unchanged, and the library reads it up to the
// first zero byte.
const xmlChar* xmlText(const std::string& text) { return reinterpret_cast<const xmlChar*>(text.c_str()); }

[[noreturn]] void throwLibraryError(XsltError::Kind kind, const std::string& source, const ErrorCollector& errors)
{
    throw XsltError(kind, source, errors.text(), errors.firstLine(), errors.firstReason());
}

} // namespace

// Filled once by compile and const from then on; each run keeps its changing state in its own
// context.
struct CompiledStylesheet {
    StylePtr style;
    // The path, or MEMORY_SOURCE for a stylesheet loaded from memory; it names the stylesheet in
    // errors and log lines.
    std::string source;
    // Not owned: initialiseLibraries made it for the whole process, so nothing here frees it.
    xsltSecurityPrefsPtr prefs = nullptr;
};

namespace {

// Takes ownership of `doc` whether or not it compiles.
std::shared_ptr<const CompiledStylesheet> compile(DocPtr doc, std::string source, const ErrorCollector& errors)
{
    if (!doc)
        throwLibraryError(XsltError::Kind::StylesheetLoad, source, errors);
    StylePtr style(xsltParseStylesheetDoc(doc.get()));
    if (!style) // the document stays ours when it does not compile
        throwLibraryError(XsltError::Kind::StylesheetLoad, source, errors);
    (void)doc.release(); // now owned by the stylesheet
    // A stylesheet object can exist and still have counted errors. The document already belongs to
    // it here, so this throw frees both, each once.
    if (style->errors != 0)
        throwLibraryError(XsltError::Kind::StylesheetLoad, source, errors);
    auto compiled = std::make_shared<CompiledStylesheet>();
    compiled->style = std::move(style);
    compiled->source = std::move(source);
    // The loaders have already run the set-up, so this call only fetches the pointer.
    compiled->prefs = detail::initialiseLibraries();
    logDebug(Stylesheet::log, L"Loaded stylesheet %s", compiled->source);
    return compiled;
}

std::shared_ptr<const CompiledStylesheet> loadFile(const std::filesystem::path& path)
{
    (void)detail::initialiseLibraries();
    const ErrorCollector errors;
    DocPtr doc(xmlReadFile(path.c_str(), nullptr, STYLESHEET_OPTIONS));
    return compile(std::move(doc), path.string(), errors);
}

std::shared_ptr<const CompiledStylesheet> loadMemory(std::string_view xsl, const std::string& baseUrl)
{
    (void)detail::initialiseLibraries();
    const ErrorCollector errors;
    // The parser takes its length as an int: 2147483648 bytes would turn into a negative length in
    // the cast below.
    if (xsl.size() > static_cast<std::size_t>(INT_MAX))
        throw XsltError(XsltError::Kind::StylesheetLoad, MEMORY_SOURCE, "the stylesheet is too large");
    // baseUrl is what relative xsl:import and xsl:include references are resolved against.
    DocPtr doc(xmlReadMemory(xsl.data(), static_cast<int>(xsl.size()), baseUrl.empty() ? nullptr : baseUrl.c_str(),
        nullptr, STYLESHEET_OPTIONS));
    return compile(std::move(doc), MEMORY_SOURCE, errors);
}

std::string transform(const CompiledStylesheet& stylesheet, std::string_view xml, const Parameters& parameters)
{
    // A failure to parse the XML is reported under the stylesheet's name too, as the input comes
    // without one.
    const std::string& source = stylesheet.source;
    // Declared first so that it is destroyed last: result, context and input go before it, in that
    // order, and the context never outlives the tree it points to.
    ErrorCollector errors(ErrorCollector::ExternalEntities::Refuse);
    if (xml.size() > static_cast<std::size_t>(INT_MAX))
        throw XsltError(XsltError::Kind::XmlParse, source, "the XML is too large", 0);
    const DocPtr input(xmlReadMemory(xml.data(), static_cast<int>(xml.size()), nullptr, nullptr, INPUT_OPTIONS));
    if (!input)
        throwLibraryError(XsltError::Kind::XmlParse, source, errors);
    // The stylesheet's own document() calls go through the same entity loader during the run and
    // would be refused as well if this stayed on Refuse.
    errors.setRefuseEntities(ErrorCollector::ExternalEntities::Allow);

    const ContextPtr context(xsltNewTransformContext(stylesheet.style.get(), input.get()));
    if (!context)
        throwLibraryError(XsltError::Kind::Transform, source, errors);
    // Has to come before the stylesheet is applied, since the library asks the context's
    // preferences at each guarded read or write.
    if (xsltSetCtxtSecurityPrefs(stylesheet.prefs, context.get()) != 0)
        throw XsltError(XsltError::Kind::Transform, source, "the security preferences cannot be applied");
    xsltSetCtxtParseOptions(context.get(), STYLESHEET_OPTIONS);
    for (const Parameter& parameter : parameters) {
        // Passes the value as a literal string instead of an XPath expression: "1+1" arrives as
        // those three characters, not as 2, and quotes in it need no escaping.
        if (xsltQuoteOneUserParam(context.get(), xmlText(parameter.name), xmlText(parameter.value)) != 0)
            throwLibraryError(XsltError::Kind::Transform, source, errors);
    }
    const DocPtr result(
        xsltApplyStylesheetUser(stylesheet.style.get(), input.get(), nullptr, nullptr, nullptr, context.get()));
    // A refused write or read marks the context failed even when a partial result comes back.
    if (!result || context->state != XSLT_STATE_OK)
        throwLibraryError(XsltError::Kind::Transform, source, errors);

    // Stays null, with success returned, when the result tree is empty; the output is then an
    // empty string.
    xmlChar* buffer = nullptr;
    int length = 0;
    if (xsltSaveResultToString(&buffer, &length, result.get(), stylesheet.style.get()) != 0)
        throwLibraryError(XsltError::Kind::Transform, source, errors);
    const std::unique_ptr<xmlChar, XmlFree> owned(buffer);
    std::string output = owned
        ? std::string(reinterpret_cast<const char*>(owned.get()), static_cast<std::size_t>(length))
        : std::string();
    // isEmpty is asked first because text() answers "unknown error" when nothing was collected,
    // which would show up in the log of a good run.
    if (Stylesheet::log.isDebugEnabled())
        logDebug(Stylesheet::log, L"Transformed %d bytes with %s into %d bytes%s", xml.size(), source, output.size(),
            errors.isEmpty() ? std::string() : "; messages:\n" + errors.text());
    return output;
}

constexpr XsltFunctions FUNCTIONS { &loadFile, &loadMemory, &transform };

} // namespace

} // namespace ostrel::xslt

// The module's one entry (XsltModule.h).
extern "C" [[gnu::visibility("default")]] const void* ostrelXsltFunctions() { return &ostrel::xslt::FUNCTIONS; }
