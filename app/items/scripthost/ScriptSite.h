#pragma once
// The host side of one hosted JavaScript engine of a document: the engine sees the document's
// automation object as "ostrel" (its members also global: result, getVariable, setVariable, info)
// and the document's active browser as "browser" (location, navigate), and nothing else: no
// files, no modules, no processes. It runs only script text handed to it by items of the script
// the user opened. The document keeps one site per name (ScriptSiteHost). Play thread only.

#include <memory>
#include <optional>
#include <set>
#include <string>

namespace log4cpp {
class Category;
}

namespace ostrel {

namespace scripthost {
class JsEngine;
}

class ScriptDocument;

class ScriptSite {
public:
    // `document` must outlive the site.
    ScriptSite(std::wstring name, ScriptDocument& document);
    ScriptSite(const ScriptSite&) = delete;
    ScriptSite& operator=(const ScriptSite&) = delete;
    ~ScriptSite();

    [[nodiscard]] const std::wstring& getName() const { return m_name; }
    // Runs the text as statements. Throws GenericException with the error and its line (counted
    // from 1 in the text) when it threw or did not parse.
    void exec(const std::wstring& text);
    // Runs an item's source once per site: a second call with the same text does nothing.
    void load(const std::wstring& source);
    [[nodiscard]] bool isLoaded(const std::wstring& source) const { return m_loaded.contains(source); }
    // A global variable as text; none when the script has not set it.
    [[nodiscard]] std::optional<std::wstring> getVariable(const std::wstring& name);
    [[nodiscard]] bool hasFunction(const std::wstring& name);

    static log4cpp::Category& log;

private:
    std::wstring m_name;
    std::unique_ptr<scripthost::JsEngine> m_engine;
    std::set<std::wstring> m_loaded;
};

// A document that keeps script sites. Items find it with hostOf.
class ScriptSiteHost {
public:
    ScriptSiteHost() = default;
    ScriptSiteHost(const ScriptSiteHost&) = delete;
    ScriptSiteHost& operator=(const ScriptSiteHost&) = delete;
    virtual ~ScriptSiteHost() = default;

    // The site of that name, made on first request.
    [[nodiscard]] virtual std::shared_ptr<ScriptSite> getScriptSite(const std::wstring& name) = 0;
    [[nodiscard]] static ScriptSiteHost* hostOf(ScriptDocument* document);
};

} // namespace ostrel
