#pragma once
// The container of a played item's responses and errors, among the item's children. It also
// counts the responses, warnings and time-outs that were not kept, so that the item's summary
// totals every one of them.

#include "core/model/ScriptItem.h"
#include "core/model/Summary.h"

#include <cstdint>
#include <memory>

namespace ostrel {

class ResponsesItem : public ScriptItem, public Summarizable {
    OSTREL_DECLARE_SERIAL(ResponsesItem)
public:
    static constexpr std::int32_t TYPE_RESPONSES = 0;
    static constexpr std::int32_t TYPE_WARNINGS = 1;

    ResponsesItem();
    ResponsesItem(ScriptDocument* document, std::int32_t type);
    ~ResponsesItem() override;

    [[nodiscard]] const std::int32_t& getType() const { return m_type; }
    void setType(const std::int32_t& type) { m_type = type; }
    [[nodiscard]] Summary& getNonRecordedStats() { return m_nonRecordedStats; }
    void clearNonRecordedStats() { m_nonRecordedStats.clear(); }

    // The item's container: the first among its direct children, else a new one of that type
    // inserted at the head of its children.
    static ResponsesItem& of(ScriptItem& item, std::int32_t typeWhenCreated);
    // The item's container when it has one; never makes one.
    [[nodiscard]] static ResponsesItem* find(const ScriptItem& item);
    // Whether the document's recording policy keeps the responses of the item (no policy, as in
    // ostrun, or no item: kept).
    [[nodiscard]] bool recordsResponsesOf(const Playable* item) const;
    // Counts the summary of a response that is not kept and marks the container modified.
    void countNonRecorded(const Summary& summary);
    // Keeps the response as the last child when the recording policy records the item's
    // responses; otherwise counts its summary in the non-recorded statistics and destroys it.
    // Returns the response kept, or null. Takes any item with a summary (Summarizable): Response
    // belongs to the browser layer above; ResponsesItemFiling files a browse as a Response.
    ScriptItem* addResponse(Playable* item, std::unique_ptr<ScriptItem> response);

    // Recomputes the summary from the children, then adds the non-recorded statistics.
    void notifyModified(long id) override;
    void setModified(long id) override;

    static log4cpp::Category& log;

    // The item's own properties, in stored order.
    [[nodiscard]] static const PropertyTable<ResponsesItem>& propertyTable();

protected:
    void serializePayload(CXArchive& archive, unsigned version) override;

private:
    // The statistics of responses not recorded, whose stored form changed with the schema.
    void archiveNonRecordedStats(CXArchive& archive, const ArchivedFormat& format);

    std::int32_t m_type = TYPE_RESPONSES;
    Summary m_nonRecordedStats;
};

} // namespace ostrel
