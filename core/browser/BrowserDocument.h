#pragma once
// What the browsers and the items acting on pages need of a script document beyond its play side
// (PlayDocument, which finds an item's target browser and carries the completed-browse signal):
// the primary browser, the list of windows, the page signals the browsers fire, the last response
// and the result a page script hands back. The program's document (and the tests' document)
// implements it and registers it; callers reach it with document.get<BrowserDocument>() (find
// when a document may lack it). Everything runs on the document's thread.

#include "core/model/LazySignal.h"

#include <memory>
#include <string>
#include <string_view>

namespace ostrel {

class Browser;
class BrowserList;
class BrowseContext;
class OperationResult;
class RequestInfo;
class Response;

class BrowserDocument {
public:
    BrowserDocument() = default;
    BrowserDocument(const BrowserDocument&) = delete;
    BrowserDocument& operator=(const BrowserDocument&) = delete;
    virtual ~BrowserDocument() = default;

    // The browser reported a complete page document.
    LazySignal<void(std::shared_ptr<BrowseContext>)> documentCompleteSignal;
    // A page opened an XMLHttpRequest to the URL.
    LazySignal<void(std::shared_ptr<BrowseContext>, std::wstring url)> xhrRequestSignal;
    // The response of an XMLHttpRequest arrived (the request's record, if found).
    LazySignal<void(std::shared_ptr<BrowseContext>, std::shared_ptr<RequestInfo>, std::wstring url)> xhrResponseSignal;

    virtual void setPrimaryBrowser(Browser* browser) = 0;
    [[nodiscard]] virtual Browser* getPrimaryBrowser() = 0;
    [[nodiscard]] virtual BrowserList* getBrowserList() = 0;
    // The result of the last script run in a page, cleared by taking it.
    [[nodiscard]] virtual std::shared_ptr<OperationResult> takeScriptResult() = 0;
    // A page script handed back its result; takeScriptResult gives it once.
    virtual void setScriptResult(std::shared_ptr<OperationResult> result) = 0;
    [[nodiscard]] virtual std::shared_ptr<Response> getLastResponse() = 0;
    virtual void setLastResponse(std::shared_ptr<Response> response) = 0;
};

} // namespace ostrel
