#pragma once
// The browsers of one script document: the primary browser (not owned: the window's view, the
// runner's raw engine), the list of browser windows, the forms of each page as they were
// when it loaded, the last response and the result a page script handed back. The document owns
// one and answers BrowserDocument through it. Runs on the document's thread.

#include <memory>
#include <string_view>

namespace ostrel {

class Browser;
class BrowserList;
class LoadedFormStates;
class OperationResult;
class Response;
class ScriptEngine;

class DocumentBrowsers {
public:
    DocumentBrowsers();
    DocumentBrowsers(const DocumentBrowsers&) = delete;
    DocumentBrowsers& operator=(const DocumentBrowsers&) = delete;
    ~DocumentBrowsers();

    // The engine whose playing item is warned of a bad target (not owned; may be unset).
    void setEngine(ScriptEngine* engine) { m_engine = engine; }

    void setPrimary(Browser* browser) { m_primary = browser; }
    [[nodiscard]] Browser* getPrimary() const { return m_primary; }
    // By window name, or by position in the list as ":n" (a bad position warns the playing item).
    [[nodiscard]] Browser* find(std::wstring_view windowName);
    // The active browser of the list, else the primary one.
    [[nodiscard]] Browser* getActive();
    // Null once destroyList ran.
    [[nodiscard]] BrowserList* getList() { return m_list.get(); }
    // Every browser starts a new browse.
    void reset();
    // The list goes while the document dies, before the tree.
    void destroyList();

    [[nodiscard]] LoadedFormStates& getLoadedFormStates() { return *m_loadedFormStates; }

    [[nodiscard]] std::shared_ptr<OperationResult> takeScriptResult();
    void setScriptResult(std::shared_ptr<OperationResult> result) { m_scriptResult = std::move(result); }
    [[nodiscard]] std::shared_ptr<Response> getLastResponse() const { return m_lastResponse; }
    void setLastResponse(std::shared_ptr<Response> response) { m_lastResponse = std::move(response); }

private:
    ScriptEngine* m_engine = nullptr;
    Browser* m_primary = nullptr;
    std::unique_ptr<BrowserList> m_list;
    std::unique_ptr<LoadedFormStates> m_loadedFormStates;
    std::shared_ptr<OperationResult> m_scriptResult;
    std::shared_ptr<Response> m_lastResponse;
};

} // namespace ostrel
