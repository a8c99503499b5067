#pragma once
// Leaves what play recorded out of a saved script: responses, their containers, check failures
// and execution records.

#include "core/archive/SerializationFilter.h"

namespace ostrel {

class NoResponseFilter : public SerializationFilter {
public:
    [[nodiscard]] bool excludesClass(const RuntimeClass& runtimeClass) const override;
    [[nodiscard]] bool excludes(const ExportItem& item) const override;
};

} // namespace ostrel
