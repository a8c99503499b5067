#pragma once
// Takes a picture when it plays: of the page of the browser the item targets, of the response-time
// graph of another item of the script, or of the whole X11 desktop. The picture becomes a CaptureItem hung under the
// item while it records responses, is saved to a file when asked and may be flagged for review. A ManualReviewItem is a
// screen shot flagged for review from the start, whose documentation asks the reviewer to look at the result.
// Assertions and the main window's Capture Screenshot commands play temporary screen shots.

#include "core/engine/Playable.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace log4cpp {
class Category;
}

namespace ostrel {

class CaptureItem;

class ScreenShot : public Playable {
    OSTREL_DECLARE_SERIAL(ScreenShot)
public:
    static constexpr std::wstring_view SOURCE_BROWSER = L"Browser Window";
    static constexpr std::wstring_view SOURCE_GRAPH = L"Response Time Graph";
    static constexpr std::wstring_view SOURCE_DESKTOP = L"Desktop";
    // The graph's picture at 100 %.
    static constexpr int GRAPH_WIDTH = 800;
    static constexpr int GRAPH_HEIGHT = 600;

    ScreenShot();
    explicit ScreenShot(ScriptDocument* document);
    ~ScreenShot() override;

    [[nodiscard]] const std::wstring& getLabel() const { return m_label; }
    void setLabel(const std::wstring& label) { m_label = label; }
    [[nodiscard]] const std::int32_t& getScalingPercent() const { return m_scalingPercent; }
    void setScalingPercent(const std::int32_t& percent) { m_scalingPercent = percent; }
    [[nodiscard]] const std::wstring& getFileName() const { return m_fileName; }
    void setFileName(const std::wstring& name) { m_fileName = name; }
    [[nodiscard]] const bool& getSaveToFile() const { return m_saveToFile; }
    void setSaveToFile(const bool& save) { m_saveToFile = save; }
    [[nodiscard]] const bool& getAddLabel() const { return m_addLabel; }
    void setAddLabel(const bool& add) { m_addLabel = add; }
    [[nodiscard]] const std::wstring& getSource() const { return m_source; }
    void setSource(const std::wstring& source) { m_source = source; }
    [[nodiscard]] const std::wstring& getSourceItemId() const { return m_sourceItemId; }
    void setSourceItemId(const std::wstring& id) { m_sourceItemId = id; }
    [[nodiscard]] const bool& getScroll() const { return m_scroll; }
    void setScroll(const bool& scroll) { m_scroll = scroll; }
    [[nodiscard]] const bool& getFlagForReview() const { return m_flagForReview; }
    void setFlagForReview(const bool& flag) { m_flagForReview = flag; }
    // Whether each capture is handed to the load-test results channel (not stored; an assertion
    // attaching the capture to its own record switches it off).
    void setPostResult(bool post) { m_postResult = post; }

    bool isActive() override { return true; }
    PlayStatus getStatus() override { return PLAY_STATUS_NONE; }
    // Takes the picture; always finished.
    bool execute() override;

    static log4cpp::Category& log;

    // The picture's settings, in stored order.
    [[nodiscard]] static const PropertyTable<ScreenShot>& propertyTable();

protected:
    void serializePayload(CXArchive& archive, unsigned version) override;

private:
    // Null when the browser cannot render its page (a warning on the item). Throws
    // GenericException when no browser is targeted or the capture fails.
    [[nodiscard]] std::unique_ptr<CaptureItem> captureBrowser();
    [[nodiscard]] std::unique_ptr<CaptureItem> captureDesktop();
    // Null when the source item or its graph cannot be had (a warning on the item).
    [[nodiscard]] std::unique_ptr<CaptureItem> captureGraph();
    // The id the source names (":parent", ":grandparent" or a number); none after a warning.
    [[nodiscard]] std::optional<long> sourceId();

    bool m_flagForReview = false;
    bool m_scroll = false;
    std::wstring m_sourceItemId;
    std::wstring m_source { SOURCE_BROWSER };
    bool m_addLabel = true;
    std::wstring m_fileName;
    bool m_saveToFile = false;
    std::int32_t m_scalingPercent = 100;
    std::wstring m_label;
    bool m_postResult = true;
};

class ManualReviewItem : public ScreenShot {
    OSTREL_DECLARE_SERIAL(ManualReviewItem)
public:
    static constexpr std::wstring_view REVIEW_DOCUMENTATION = L"Please Review this Result";

    ManualReviewItem();
    explicit ManualReviewItem(ScriptDocument* document);

protected:
    // A file older than the review flag keeps the flag of a new manual review item.
    void serializePayload(CXArchive& archive, unsigned version) override;
};

} // namespace ostrel
