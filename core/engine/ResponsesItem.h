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

    // Keeps the response as the last child when the document's recording policy records the
    // item's responses; otherwise counts its summary in the non-recorded statistics and destroys
    // it. Returns the response kept, or null.
    // FIXME: Response comes with the browser model; until then this takes any item that has a
    // summary (Summarizable) and counts that.
    ScriptItem* addResponse(Playable* item, std::unique_ptr<ScriptItem> response);

    // Recomputes the summary from the children, then adds the non-recorded statistics.
    void notifyModified(long id) override;
    void setModified(long id) override;

    static log4cpp::Category& log;

protected:
    void serializePayload(CXArchive& archive, unsigned version) override;

private:
    void declareProperties();

    std::int32_t m_type = TYPE_RESPONSES;
    Summary m_nonRecordedStats;
};

} // namespace ostrel
