#pragma once
// The record an assertion appends under itself for each failure it handles: the failed condition,
// when it happened and the play position with the variables of that moment. Not playable; the
// clear-results command deletes it. A screenshot of the failure, when taken, is its only child.

#include "core/model/ScriptItem.h"
#include "core/model/Summary.h"

#include <ctime>
#include <memory>
#include <string>

namespace ostrel {

class PlayContext;

// The record counts as one handled failure in the "assertions" counter of its summary, which is
// how the count reaches the assertion (an item's summary is the sum of its children's). The
// count is implied by the record, so files hold no summary for it.
class AssertionFailure : public ScriptItem, public Summarizable {
    OSTREL_DECLARE_SERIAL(AssertionFailure)
public:
    // For loading: empty description, no play context, time 0.
    AssertionFailure();
    // A record of this moment: the engine's playing item and the document's variables.
    AssertionFailure(ScriptDocument* document, const std::wstring& condition);
    ~AssertionFailure() override;

    [[nodiscard]] const std::wstring& getDescription() const { return m_description; }
    [[nodiscard]] const std::shared_ptr<PlayContext>& getPlayContext() const { return m_playContext; }
    [[nodiscard]] std::time_t getTimeStamp() const { return m_timeStamp; }

    // Its own one failure plus its children's counts.
    void notifyModified(long id) override;
    [[nodiscard]] bool isSummaryLoadable(int /*schema*/) const override { return false; }

    // Id, Description, then the play context's position and variables, then a line break.
    [[nodiscard]] std::wstring toXml() const override;

protected:
    void serializePayload(CXArchive& archive, unsigned version) override;

private:
    void declareProperties();

    std::wstring m_description;
    std::shared_ptr<PlayContext> m_playContext;
    std::time_t m_timeStamp = 0;
};

} // namespace ostrel
