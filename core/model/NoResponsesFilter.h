#pragma once
// Leaves recorded responses out of what an archive writes (undo snapshots, saving without
// responses); everything else passes.

#include "core/archive/SerializationFilter.h"

namespace ostrel {

class NoResponsesFilter : public SerializationFilter {
public:
    [[nodiscard]] bool excludesClass(const RuntimeClass& runtimeClass) const override;
    [[nodiscard]] bool excludes(const ExportItem& item) const override;
};

} // namespace ostrel
