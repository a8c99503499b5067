#pragma once
// Internal to the xslt layer: one-time set-up of libxml2/libxslt (security preferences, error
// routing, entity loading) and the collector that gathers their error texts for one call.

#include <libxml/xmlerror.h>
#include <libxslt/security.h>

#include <string>

namespace ostrel::xslt::detail {

// Safe to call from any thread, any number of times. Returns the process's locked-down prefs.
[[nodiscard]] xsltSecurityPrefsPtr initialiseLibraries();

// Gathers the libraries' error texts on this thread while it lives. With
// ExternalEntities::Refuse, no external entity or DTD may be loaded meanwhile either.
class ErrorCollector {
public:
    enum class ExternalEntities { Allow, Refuse };

    explicit ErrorCollector(ExternalEntities entities = ExternalEntities::Allow);
    ErrorCollector(const ErrorCollector&) = delete;
    ErrorCollector& operator=(const ErrorCollector&) = delete;
    ~ErrorCollector();

    void setRefuseEntities(ExternalEntities entities) { m_refuseEntities = entities == ExternalEntities::Refuse; }

    // Every message, one per line; "unknown error" when the libraries said nothing.
    [[nodiscard]] std::string text() const;
    [[nodiscard]] int firstLine() const { return m_firstLine; }
    [[nodiscard]] bool isEmpty() const { return m_text.empty(); }
    // The first error's own words, without file or line; empty when there was none.
    [[nodiscard]] const std::string& firstReason() const { return m_firstReason; }

    // Called by the library hooks.
    void addText(const std::string& text);
    void addError(const std::string& reason, const std::string& location, int line);
    [[nodiscard]] bool refusesEntities() const { return m_refuseEntities; }
    [[nodiscard]] static ErrorCollector* current();

private:
    std::string m_text;
    std::string m_firstReason;
    int m_firstLine = 0;
    bool m_refuseEntities;
    ErrorCollector* m_previous;
    xmlStructuredErrorFunc m_previousStructured;
    void* m_previousStructuredContext;
    xmlGenericErrorFunc m_previousGeneric;
    void* m_previousGenericContext;
};

} // namespace ostrel::xslt::detail
