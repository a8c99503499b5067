#pragma once
// Compares the counters of an item's summary with lower and upper limits. The summary is found
// relative to the check (previous item, enclosing step, top-level item, whole script) or by item
// id. A counter takes part when its upper limit is 0 or more; both limits are inclusive.

#include "core/engine/CheckItem.h"
#include "core/model/Summary.h"

#include <cstdint>
#include <string>

namespace ostrel {

class SummaryCheckItem : public CheckItem {
    OSTREL_DECLARE_SERIAL(SummaryCheckItem)
public:
    static constexpr std::int32_t COMBINE_AND = 0;
    // Passes when at least one constrained counter lies within its limits.
    static constexpr std::int32_t COMBINE_OR = 1;
    static constexpr std::int32_t LOCATE_RELATIVE = 0;
    static constexpr std::int32_t LOCATE_BY_ID = 1;
    static constexpr std::wstring_view PREVIOUS_ITEM = L"Previous Item";
    static constexpr std::wstring_view PARENT_STEP = L"Parent Step";
    static constexpr std::wstring_view TOP_LEVEL_PARENT = L"Top Level Parent";
    static constexpr std::wstring_view SCRIPT = L"Script";

    SummaryCheckItem();
    explicit SummaryCheckItem(ScriptDocument* document);
    ~SummaryCheckItem() override;

    [[nodiscard]] const std::int32_t& getLocatorType() const { return m_locatorType; }
    void setLocatorType(const std::int32_t& type) { m_locatorType = type; }
    [[nodiscard]] const std::wstring& getSummarySelector() const { return m_summarySelector; }
    void setSummarySelector(const std::wstring& selector) { m_summarySelector = selector; }
    [[nodiscard]] const std::int32_t& getSummaryId() const { return m_summaryId; }
    void setSummaryId(const std::int32_t& id) { m_summaryId = id; }
    [[nodiscard]] const std::int32_t& getCombineType() const { return m_combineType; }
    void setCombineType(const std::int32_t& type) { m_combineType = type; }
    [[nodiscard]] const Summary& getMin() const { return m_min; }
    void setMin(const Summary& min);
    [[nodiscard]] const Summary& getMax() const { return m_max; }
    void setMax(const Summary& max);

    // " failed < 1", "0 < played < 11, failed < 1": one condition per constrained counter.
    [[nodiscard]] std::wstring getConditionDescription() const;
    [[nodiscard]] std::unique_ptr<CheckResult> check(Playable* context) override;
    [[nodiscard]] std::wstring toXml() const override;

protected:
    void serializePayload(CXArchive& archive, unsigned version) override;

private:
    [[nodiscard]] static const PropertyTable<SummaryCheckItem>& propertyTable();
    // The two limit summaries, whose stored layout follows the file's age.
    void archiveLimits(CXArchive& archive, const ArchivedFormat& format);
    // The summary the check looks at, or null with the failure text in `failure`.
    [[nodiscard]] const Summary* locateSummary(std::wstring& failure) const;

    std::int32_t m_combineType = COMBINE_AND;
    Summary m_min;
    Summary m_max;
    std::int32_t m_summaryId = 0;
    std::wstring m_summarySelector { PARENT_STEP };
    std::int32_t m_locatorType = LOCATE_RELATIVE;
};

} // namespace ostrel
