#pragma once
// The record an assertion appends under itself for each failure it handles: the failed condition,
// when it happened and the play position with the variables of that moment. Not playable; the
// clear-results command deletes it. A screenshot of the failure, when taken, is its only child.

#include "core/model/ScriptItem.h"

#include <ctime>
#include <memory>
#include <string>

namespace ostrel {

class PlayContext;

class AssertionFailure final : public ScriptItem {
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

    // Id, Description, then the play context's position and variables, then a line break.
    [[nodiscard]] std::wstring toXml() const override;

    // The description, the play context and the time, in stored order.
    [[nodiscard]] static const PropertyTable<AssertionFailure>& propertyTable();

protected:
    void serializePayload(CXArchive& archive, unsigned version) override;

private:
    void serializePlayContext(CXArchive& archive);

    std::wstring m_description;
    std::shared_ptr<PlayContext> m_playContext;
    std::time_t m_timeStamp = 0;
};

} // namespace ostrel
