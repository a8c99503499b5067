#pragma once
// Keeps recorded responses out of a report unless they show a problem (a failure, a warning or
// an assertion); everything else passes.

#include "core/archive/SerializationFilter.h"

namespace ostrel {

class OnlyErrorResponsesFilter : public SerializationFilter {
public:
    [[nodiscard]] bool excludesClass(const RuntimeClass& runtimeClass) const override;
    [[nodiscard]] bool excludes(const ExportItem& item) const override;
};

} // namespace ostrel
