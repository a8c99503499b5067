#pragma once
// Crawls the page showing when it plays. The first play builds a plan from that page: one action
// per link (a navigation that follows it, or a request that loads its address) and one per button
// (a navigation that clicks it by script). Each play executes the last action of the plan, waits
// for the browse it causes, lets the spider's own children play (checks of the new page), then
// moves the play position back to the enclosing step, which plays again with the next action,
// until the plan runs out. Spiders nest: an inner one crawls every page the outer one reaches.
//
// The actions belong to the spider, never to the script tree. Plays on the document's thread.

#include "core/engine/Playable.h"

#include <boost/signals2/connection.hpp>

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace log4cpp {
class Category;
}

namespace ostrel {

class BrowseContext;

class SpiderItem : public Playable {
    OSTREL_DECLARE_SERIAL(SpiderItem)
public:
    static constexpr std::uint32_t SCHEMA = 7;
    enum SpiderState : std::int32_t {
        IDLE = 0,
        WAITING_FOR_ACTIVITY = 1,
        WAITING_FOR_COMPLETION = 2,
        WAITING_FOR_CHILDREN = 3,
        CHILD_SPIDER_RUNNING = 4,
    };
    static constexpr std::int32_t MODE_REQUEST = 0;
    static constexpr std::int32_t MODE_NAVIGATION = 1;
    static constexpr std::int32_t TARGET_ALL_FRAMES = 0;
    static constexpr std::int32_t TARGET_NAMED_FRAME = 1;
    // An action that starts no browse within this time is completed without a response.
    static constexpr long INACTIVITY_TIMEOUT_MS = 2000;
    using Actions = std::vector<std::unique_ptr<Playable>>;

    SpiderItem();
    explicit SpiderItem(ScriptDocument* document);
    ~SpiderItem() override;

    // --- properties ---
    [[nodiscard]] const bool& getBrowseLinks() const { return m_browseLinks; }
    void setBrowseLinks(const bool& on) { m_browseLinks = on; }
    [[nodiscard]] const bool& getClickButtons() const { return m_clickButtons; }
    void setClickButtons(const bool& on) { m_clickButtons = on; }
    [[nodiscard]] const bool& getCaptureResponses() const { return m_captureResponses; }
    void setCaptureResponses(const bool& on) { m_captureResponses = on; }
    [[nodiscard]] const bool& getRandomPopulate() const { return m_randomPopulate; }
    void setRandomPopulate(const bool& on) { m_randomPopulate = on; }
    [[nodiscard]] const std::int32_t& getNavigationMode() const { return m_navigationMode; }
    void setNavigationMode(const std::int32_t& mode) { m_navigationMode = mode; }
    [[nodiscard]] const std::int32_t& getTargetType() const { return m_targetType; }
    void setTargetType(const std::int32_t& type) { m_targetType = type; }
    [[nodiscard]] const std::wstring& getTargetFrame() const { return m_targetFrame; }
    void setTargetFrame(const std::wstring& frame) { m_targetFrame = frame; }
    [[nodiscard]] const bool& getLoopAutomatically() const { return m_loopAutomatically; }
    void setLoopAutomatically(const bool& on) { m_loopAutomatically = on; }
    [[nodiscard]] const bool& getRandomWalk() const { return m_randomWalk; }
    void setRandomWalk(const bool& on) { m_randomWalk = on; }
    [[nodiscard]] const std::int32_t& getFilterDuplicateLinks() const { return m_filterDuplicateLinks; }
    void setFilterDuplicateLinks(const std::int32_t& filter) { m_filterDuplicateLinks = filter; }
    [[nodiscard]] const bool& getClosePopups() const { return m_closePopups; }
    void setClosePopups(const bool& on) { m_closePopups = on; }
    // Regular expressions (variables allowed) for links and buttons to leave out; modifiable.
    [[nodiscard]] std::vector<std::wstring>& getExclusions() { return m_exclusions; }

    // --- plan ---
    // Pending actions; the last one is executed next.
    [[nodiscard]] const Actions& getPlan() const { return m_plan; }
    [[nodiscard]] const Actions& getExecutedActions() const { return m_executedActions; }
    [[nodiscard]] SpiderState getState() const { return m_state; }
    // Fills the plan from the page of the target browser (warnings on the item when it cannot).
    void buildPlan();
    // Drops every pending and executed action and the visited links; back to IDLE.
    void clearPlan();

    // --- play ---
    bool isActive() override { return true; }
    PlayStatus getStatus() override { return PLAY_STATUS_NONE; }
    bool execute() override;
    void tick() override;
    void onNavigationComplete(std::shared_ptr<PlayedBrowse> browse) override;

    [[nodiscard]] static const PropertyTable<SpiderItem>& propertyTable();

    static log4cpp::Category& log;

protected:
    void finished() override;
    void serializePayload(CXArchive& archive, unsigned version) override;

private:
    struct Completion {
        bool failed = false;
        std::shared_ptr<BrowseContext> kept;
    };
    void serializeExclusions(CXArchive& archive);
    [[nodiscard]] Completion completeAction(std::shared_ptr<BrowseContext> context);
    void resetLoop();
    void onItemPlayed(Playable* item);
    void onNewBrowse();
    void closePopupWindows();
    [[nodiscard]] SpiderItem* findParentSpider() const;
    [[nodiscard]] bool isExcluded(const std::wstring& text);
    [[nodiscard]] bool isVisitedAbove(const std::wstring& href) const;
    void planLink(const std::wstring& href, const std::wstring& target, const std::wstring& html,
        const std::wstring& text, std::int32_t index);
    void planButton(const std::wstring& address, const std::wstring& name);
    [[nodiscard]] std::unique_ptr<Playable> makeRequest(const std::wstring& href, const std::wstring& target);
    [[nodiscard]] std::wstring describe(Playable& action) const;
    void watchItemsPlayed();

    Actions m_plan;
    std::set<std::wstring> m_visitedLinks;
    Actions m_executedActions;
    bool m_closePopups = false;
    std::int32_t m_filterDuplicateLinks = 1;
    bool m_randomWalk = false;
    bool m_loopAutomatically = true;
    std::wstring m_targetFrame;
    std::int32_t m_targetType = TARGET_ALL_FRAMES;
    // Off for a new item: a long crawl would otherwise keep a response for every page it visits.
    bool m_captureResponses = false;
    bool m_randomPopulate = true;
    std::int32_t m_navigationMode = MODE_NAVIGATION;
    bool m_clickButtons = true;
    bool m_browseLinks = true;
    bool m_closePopupsPending = false;
    std::vector<std::wstring> m_exclusions;
    SpiderState m_state = IDLE;
    boost::signals2::scoped_connection m_itemPlayedConnection;
    boost::signals2::scoped_connection m_newBrowseConnection;
};

} // namespace ostrel
