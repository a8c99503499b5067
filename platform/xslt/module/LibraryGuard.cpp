/*
 * Directs what libxml2 and libxslt report to a collector on the calling thread, and limits what
 * they may open. initialiseLibraries installs the hooks and the security preferences once; each
 * ErrorCollector then makes itself current through t_collector and sets the libxml2 handlers again
 * for its own thread. The hooks find the collector through that pointer, and log a warning when
 * there is none. Collectors may nest, each putting back what it found, so they must be destroyed
 * in reverse order on the thread that made them.
 */
#include "platform/xslt/module/LibraryGuard.h"

#include "base/Logging.h"
#include "platform/xslt/Stylesheet.h"

#include <libexslt/exslt.h>
#include <libxml/parser.h>
#include <libxml/xmlIO.h>
#include <libxml/xmlerror.h>
#include <libxslt/security.h>
#include <libxslt/xsltutils.h>

#include <cstdarg>
#include <cstdio>
#include <mutex>

namespace ostrel::xslt::detail {

namespace {

// The innermost living collector of this thread, not owned; null when nobody collects.
thread_local ErrorCollector* t_collector = nullptr;

std::string formatVarargs(const char* format, va_list args)
{
    // vsnprintf returns the length the whole message needs, not what it wrote: for 3000 characters
    // it returns 3000, and the minimum keeps the 2047 that fit before the terminator.
    char buffer[2048];
    const int n = std::vsnprintf(buffer, sizeof buffer, format, args);
    return n < 0 ? std::string()
                 : std::string(buffer, std::min<std::size_t>(static_cast<std::size_t>(n), sizeof buffer - 1));
}

// Generic errors of both libraries (libxslt's are process-wide, libxml2's per thread) come here
// and go to the collector of the calling thread, or to the log when nobody collects.
void onGenericError(void*, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const std::string text = formatVarargs(format, args);
    va_end(args);
    if (ErrorCollector* collector = ErrorCollector::current())
        collector->addText(text);
    else
        logWarn(Stylesheet::log, L"%s", text);
}

void onStructuredError(void*, xmlErrorPtr error)
{
    if (!error || !error->message)
        return;
    std::string reason = error->message;
    // addError ends each message with its own newline, so the library's is cut off here.
    while (!reason.empty() && (reason.back() == '\n' || reason.back() == ' '))
        reason.pop_back();
    std::string location;
    if (error->file)
        location = std::string(error->file) + ':';
    if (error->line > 0)
        location += (error->file ? "" : "line ") + std::to_string(error->line) + ':';
    if (ErrorCollector* collector = ErrorCollector::current())
        collector->addError(reason, location, error->line);
    else
        logWarn(Stylesheet::log, L"%s %s", location, reason);
}

// Network URLs are never loaded (as libxml2's no-net loader does); while the XML to transform is
// parsed nothing external is loaded at all, so a document cannot read local files into itself.
xmlParserInputPtr loadEntity(const char* url, const char* id, xmlParserCtxtPtr context)
{
    ErrorCollector* collector = ErrorCollector::current();
    if (collector && collector->refusesEntities()) {
        // Recorded as an error so that the refusal appears in the text of a parse that fails
        // because of it; null tells the parser there is no input.
        collector->addError(std::string("loading of external entity ") + (url ? url : "") + " refused", {}, 0);
        return nullptr;
    }
    return xmlNoNetExternalEntityLoader(url, id, context);
}

} // namespace

xsltSecurityPrefsPtr initialiseLibraries()
{
    // Written only inside call_once, which makes concurrent callers wait, so every return below
    // sees the finished value. If the set-up throws, the flag stays unset and the next call runs
    // it again.
    static xsltSecurityPrefsPtr prefs = nullptr;
    static std::once_flag once;
    std::call_once(once, [] {
        xmlInitParser();
        exsltRegisterAll();
        xsltSetGenericErrorFunc(nullptr, &onGenericError);
        // These two set the defaults that new threads start with; a thread already using libxml2
        // keeps its handlers, which is why the ErrorCollector constructor sets them again.
        xmlThrDefSetGenericErrorFunc(nullptr, &onGenericError);
        xmlThrDefSetStructuredErrorFunc(nullptr, &onStructuredError);
        xmlSetExternalEntityLoader(&loadEntity);
        // Lives for the process: the default prefs also guard xsl:import/xsl:include at load time.
        prefs = xsltNewSecurityPrefs();
        if (!prefs)
            throw std::bad_alloc();
        // Reading local files is not among the forbidden operations, so xsl:import and document()
        // can still open them.
        xsltSetSecurityPrefs(prefs, XSLT_SECPREF_WRITE_FILE, xsltSecurityForbid);
        xsltSetSecurityPrefs(prefs, XSLT_SECPREF_CREATE_DIRECTORY, xsltSecurityForbid);
        xsltSetSecurityPrefs(prefs, XSLT_SECPREF_READ_NETWORK, xsltSecurityForbid);
        xsltSetSecurityPrefs(prefs, XSLT_SECPREF_WRITE_NETWORK, xsltSecurityForbid);
        xsltSetDefaultSecurityPrefs(prefs);
    });
    return prefs;
}

// The thread's current handlers are saved in the initialiser list, before the body replaces them.
ErrorCollector::ErrorCollector(ExternalEntities entities)
    : m_refuseEntities(entities == ExternalEntities::Refuse)
    , m_previous(t_collector)
    , m_previousStructured(xmlStructuredError)
    , m_previousStructuredContext(xmlStructuredErrorContext)
    , m_previousGeneric(xmlGenericError)
    , m_previousGenericContext(xmlGenericErrorContext)
{
    t_collector = this;
    // While a structured handler is set, libxml2 reports its errors there and not to the generic
    // one, so no error is collected twice.
    xmlSetStructuredErrorFunc(nullptr, &onStructuredError);
    xmlSetGenericErrorFunc(nullptr, &onGenericError);
}

ErrorCollector::~ErrorCollector()
{
    xmlSetStructuredErrorFunc(m_previousStructuredContext, m_previousStructured);
    xmlSetGenericErrorFunc(m_previousGenericContext, m_previousGeneric);
    // Without this the hooks would reach a destroyed collector at the next message on this thread.
    t_collector = m_previous;
}

ErrorCollector* ErrorCollector::current() { return t_collector; }

void ErrorCollector::addText(const std::string& text) { m_text += text; }

void ErrorCollector::addError(const std::string& reason, const std::string& location, int line)
{
    if (m_firstReason.empty()) {
        m_firstReason = reason;
        m_firstLine = line;
    }
    // Ends a generic message left without a newline, so that this error starts its own line.
    if (!m_text.empty() && m_text.back() != '\n')
        m_text += '\n';
    if (!location.empty())
        m_text += location + ' ';
    m_text += reason;
    m_text += '\n';
}

std::string ErrorCollector::text() const
{
    // Trims a copy, so m_text can still grow afterwards and isEmpty() is not affected.
    std::string text = m_text;
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    return text.empty() ? std::string("unknown error") : text;
}

} // namespace ostrel::xslt::detail
