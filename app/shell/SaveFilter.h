#pragma once
// What a saved script leaves out. A request still recording stands in the tree as a placeholder,
// which only the recording session can complete: it is never written (the document completes the
// browse before it saves, so normally none is left). With responses left out as the preferences
// ask, what play recorded is left out too (NoResponseFilter).

#include "core/archive/SerializationFilter.h"

namespace ostrel {

class SaveFilter : public SerializationFilter {
public:
    enum class Responses { Keep, LeaveOut };
    explicit SaveFilter(Responses responses);

    [[nodiscard]] bool excludesClass(const RuntimeClass& runtimeClass) const override;
    [[nodiscard]] bool excludes(const ExportItem& item) const override;

private:
    Responses m_responses;
};

} // namespace ostrel
