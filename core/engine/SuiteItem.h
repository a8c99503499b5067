#pragma once
// Groups tests. It finishes at once when play reaches it; its children play after it.

#include "core/engine/Playable.h"

#include <cstdint>

namespace ostrel {

class SuiteItem : public Playable {
    OSTREL_DECLARE_SERIAL(SuiteItem)
public:
    SuiteItem();
    explicit SuiteItem(ScriptDocument* document);
    ~SuiteItem() override;

    [[nodiscard]] const std::int32_t& getExpanded() const { return m_expanded; }
    void setExpanded(const std::int32_t& expanded) { m_expanded = expanded; }

    bool isActive() override { return true; }
    PlayStatus getStatus() override { return PLAY_STATUS_NONE; }
    bool isAutoPause() override { return true; }
    bool execute() override { return true; }

    static log4cpp::Category& log;

    // The suite's own properties, in stored order.
    [[nodiscard]] static const PropertyTable<SuiteItem>& propertyTable();

protected:
    // The item payload and "expanded", then (schema 2) the suite's name and documentation; a
    // suite stores no other playable payload.
    void serializePayload(CXArchive& archive, unsigned version) override;

private:
    std::int32_t m_expanded = 0;
};

} // namespace ostrel
