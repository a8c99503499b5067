#pragma once
// Fakes of the browser interface and the preference source for unit tests of the browse model and
// the engine: every operation answers from public members and records what it was asked.

#include "core/browser/Browser.h"
#include "core/browser/MessageBoxCapability.h"
#include "core/browser/PageCapability.h"
#include "core/model/PreferenceSource.h"
#include "core/browser/Response.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace ostrel::test {

class FakePreferences : public PreferenceSource {
public:
    std::map<std::wstring, std::wstring, std::less<>> strings;
    std::map<std::wstring, int, std::less<>> ints;

    std::wstring getString(std::wstring_view name) override;
    int getInt(std::wstring_view name, int defaultValue) override;
    using PreferenceSource::getInt;
};

// A browser with no capabilities, as the raw engine: only what every browser does.
class FakeBasicBrowser : public Browser {
public:
    // Answers.
    std::shared_ptr<BrowserElements> elements;
    std::wstring location;
    bool complete = true;
    bool dispatchPtr = true;
    std::unique_ptr<Response> xhrResult;
    std::vector<BrowserCookie> cookies;

    // What was asked.
    std::vector<NavigationRequest> navigations;
    int resets = 0;
    int cookieClears = 0;

    void navigate(const NavigationRequest& request) override { navigations.push_back(request); }
    void xhr(const std::wstring&, const std::vector<std::uint8_t>&) override { }
    std::unique_ptr<Response> getXHRResult() override;
    std::wstring getCurrentLocation() override { return location; }
    void sleep(long) override { }
    bool checkCompleteState() override { return complete; }
    void resetState() override { ++resets; }
    std::shared_ptr<BrowserElements> getBrowserElements() override { return elements; }
    std::shared_ptr<Link> resolveLink(const std::wstring&) override { return nullptr; }
    void clearCookies() override { ++cookieClears; }
    std::vector<BrowserCookie> getCookies(const std::wstring&) override { return cookies; }
    void setDocument(ScriptDocument* document) override { m_document = document; }
    ScriptDocument* getDocument() override { return m_document; }
    void passivate() override { }
    bool supportsDispatchPtr() const override { return dispatchPtr; }

private:
    ScriptDocument* m_document = nullptr;
};

// A browser with a page (scripts, elements, windows, screenshots, request counts, keys) and
// message boxes.
class FakeBrowser : public FakeBasicBrowser, public PageCapability, public MessageBoxCapability {
public:
    // Answers.
    FrameTree frames;
    std::map<FrameId, std::vector<std::uint8_t>> sources;
    std::string evaluateAnswer = "null"; // what every evaluate answers, as JSON text
    bool popup = false;
    std::wstring windowName;
    std::shared_ptr<OperationResult> scriptResult;
    bool showingMessageBox = false; // a page's message box is open
    PageRequestCounts requestCounts { 1, 1 }; // the page's one request, ended: a page that loaded
    bool keyboardFocus = true; // keys typed now belong to the page

    // What was asked.
    std::vector<std::wstring> scripts;
    std::vector<long> messageBoxResponses;
    std::vector<KeyEvent> keys;

    FrameTree getFrames() override { return frames; }
    std::optional<FrameId> getTopFrame() override;
    std::vector<std::uint8_t> getFrameSource(const FrameId& frame) override;
    void executeScript(const std::wstring& script, const FrameId&) override { scripts.push_back(script); }
    std::shared_ptr<OperationResult> executeScriptCommand(const std::wstring& script, const FrameId&) override;
    std::string evaluate(const FrameId&, const std::wstring&) override { return evaluateAnswer; }
    std::optional<ElementHandle> evaluateElement(const FrameId&, const std::wstring&) override { return {}; }
    std::string callOnElement(const ElementHandle&, const std::wstring&, const std::string&) override { return "null"; }
    void clickElement(const ElementHandle&) override { }
    std::optional<ElementHandle> elementFromPoint(int, int) override { return {}; }
    void close() override { }
    unsigned message(const std::wstring&, const std::wstring&) override { return 1; }
    bool matchWindowName(const std::wstring& name) override { return name == windowName; }
    bool isPopup() override { return popup; }
    void AddMessageBoxResponse(long id) override { messageBoxResponses.push_back(id); }
    void RemoveMessageBoxResponse(long id) override { std::erase(messageBoxResponses, id); }
    bool isShowingMessageBox() const override { return showingMessageBox; }
    std::vector<std::uint8_t> captureScreenshot(ScreenshotArea) override { return {}; }
    PageRequestCounts getRequestCounts() override { return requestCounts; }
    bool hasKeyboardFocus() override { return keyboardFocus; }
    void sendKey(const KeyEvent& event) override { keys.push_back(event); }
};

} // namespace ostrel::test
