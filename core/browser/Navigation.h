#pragma once
// Replays a user's interaction with one element of a page: a click, a change, a trusted mouse
// click or double click, or a hover. It remembers how to find the element again (a list of
// element references, one selected) instead of the request the interaction caused, and waits for
// the page the action loads (or, when passive, only for a short time).

#include "core/browser/BrowserHandles.h"
#include "core/engine/Playable.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace log4cpp {
class Category;
}

namespace ostrel {

class Browser;
class BrowseContext;
class BrowseEvent;
class ElementReference;
class RequestInfo;

class Navigation : public Playable {
    OSTREL_DECLARE_SERIAL(Navigation)
public:
    using References = std::vector<std::shared_ptr<ElementReference>>;
    // Makes the inactive child item that stands for a request a passive navigation caused.
    using SubRequestFactory = std::function<std::unique_ptr<ScriptItem>(ScriptDocument*, const RequestInfo&)>;

    static constexpr std::uint32_t SCHEMA = 8;
    static constexpr std::int32_t EVENT_CLICK = 0;
    static constexpr std::int32_t EVENT_CHANGE = 1;
    static constexpr std::int32_t EVENT_HARDWARE_CLICK = 2;
    static constexpr std::int32_t EVENT_HOVER = 3;
    static constexpr std::int32_t EVENT_HARDWARE_DOUBLE_CLICK = 4;

    Navigation();
    Navigation(ScriptDocument* document, std::shared_ptr<BrowseContext> context);
    // A link navigation: a visible-text reference for the text with the "Links" filter, selected.
    Navigation(ScriptDocument* document, const std::wstring& linkText, const std::wstring& targetFrame);
    ~Navigation() override;

    // --- references ---
    [[nodiscard]] const References& getReferences() const { return m_references; }
    [[nodiscard]] std::shared_ptr<ElementReference> getSelectedReference() const;
    [[nodiscard]] std::shared_ptr<ElementReference> findReferenceOfType(int type) const;
    void selectReference(const ElementReference* reference);
    void addReference(std::shared_ptr<ElementReference> reference);
    // Selects the first reference of the type, creating it when there is none.
    void selectReferenceType(int type);
    [[nodiscard]] static std::shared_ptr<ElementReference> makeLinkTextReference(const std::wstring& text);
    [[nodiscard]] std::wstring getValue() const;
    void setReferenceValue(const std::wstring& text);
    [[nodiscard]] std::wstring getFilterType() const;
    void setFilterType(const std::wstring& type);
    [[nodiscard]] std::int32_t getIndex() const;
    void setIndex(std::int32_t index);
    [[nodiscard]] int getReferenceType() const;

    // --- capture at record time (NavigationCapture.cpp) ---
    // Fills the references from the browse's element event (or its opener's), selects the one
    // replay is to use and its match index, and, for a passive navigation, adds a sub-request for
    // each request the event caused (images left out). The event used, or null when no reference
    // could be selected (the caller then drops the navigation). Blocks (the match index is looked
    // up in the page when the event does not know it).
    std::shared_ptr<BrowseEvent> capture(
        const std::shared_ptr<BrowseContext>& context, const SubRequestFactory& makeSubRequest = {});
    // The references and the selection alone; `event` receives the event used.
    bool captureReferences(std::shared_ptr<BrowseContext> context, std::shared_ptr<BrowseEvent>& event);
    // The selected reference's match index: how many elements it finds before this one.
    void computeIndex(Browser& browser, const ElementHandle& element);

    // --- settings ---
    [[nodiscard]] std::int32_t getEventType() const { return m_eventType; }
    void setEventType(std::int32_t type) { m_eventType = type; }
    [[nodiscard]] bool getIsPassive() const { return m_isPassive; }
    void setIsPassive(bool passive) { m_isPassive = passive; }
    [[nodiscard]] bool getUseRegex() const { return m_useRegex; }
    void setUseRegex(bool useRegex) { m_useRegex = useRegex; }
    [[nodiscard]] std::int32_t getPassiveTimeoutMs() const { return m_passiveTimeoutMs; }
    void setPassiveTimeoutMs(std::int32_t ms) { m_passiveTimeoutMs = ms; }
    [[nodiscard]] bool getAllowHidden() const { return m_allowHidden; }
    void setAllowHidden(bool allow) { m_allowHidden = allow; }
    [[nodiscard]] const std::wstring& getTargetFrame() const { return m_targetFrame; }
    void setTargetFrame(const std::wstring& frame) { m_targetFrame = frame; }
    void setBrowseContext(std::shared_ptr<BrowseContext> context) { m_browseContext = std::move(context); }

    // "reference", "filterType", "index" and "referenceType" act on the selected reference.
    [[nodiscard]] std::wstring getProperty(std::wstring_view name) const override;
    bool setProperty(std::wstring_view name, std::wstring_view value) override;

    // --- play ---
    bool isActive() override { return true; }
    PlayStatus getStatus() override { return PLAY_STATUS_NONE; }
    bool execute() override;
    void tick() override;
    void onNavigationComplete(std::shared_ptr<PlayedBrowse> context) override;

    [[nodiscard]] static const PropertyTable<Navigation>& propertyTable();

    static log4cpp::Category& log;

protected:
    void serializePayload(CXArchive& archive, unsigned version) override;

private:
    void serializeReferences(CXArchive& archive, const ArchivedFormat& archived);
    void serializeReferenceList(CXArchive& archive);
    void serializeTail(CXArchive& archive, const ArchivedFormat& archived);
    [[nodiscard]] Browser* resolveBrowser();
    bool resolve();
    bool followLink(const std::wstring& text);
    // A passive play waiting for its sub-requests: true when it ended (all came, or those that
    // never started are given up after the passive time).
    bool checkSubRequests();
    // Waiting for the page an action was to load: true when it ended the play because no page
    // began and the browser has been quiet for the incomplete-page time (the item has no time-out
    // of its own that would).
    bool checkPageNeverBegan();
    void act(Browser& browser, const ElementHandle& element);

    std::wstring m_targetFrame;
    bool m_allowHidden = true;
    bool m_useRegex = false;
    std::int32_t m_selectedReference = -1;
    std::int32_t m_passiveTimeoutMs = 1000;
    bool m_isPassive = false;
    bool m_waitingForSubRequests = false;
    std::size_t m_expectedSubRequests = 0; // the recorded sub-requests a passive play waits for
    std::int32_t m_eventType = EVENT_CLICK;
    bool m_continueOnFailure = true;
    bool m_passiveCompletionPending = false;
    bool m_awaitingPage = false; // an action of this play is to load a page
    std::shared_ptr<BrowseContext> m_browseContext;
    References m_references;
};

} // namespace ostrel
