/*
 * Answers both filter questions, by class and by item, from one fixed list of class names.
 */
#include "app/shell/NoResponseFilter.h"

#include "core/model/ExportSource.h"
#include "core/archive/Persistent.h"

#include <array>
#include <string_view>

namespace ostrel {

namespace {
constexpr std::array<std::string_view, 4> LEFT_OUT { "Response", "AssertionFailure", "ResponsesItem",
    "ExecutionContext" };

bool isLeftOut(std::string_view className)
{
    // Whole names are compared, case included: "Response" does not cover "ResponsesItem", which
    // needs its own entry.
    for (const auto name : LEFT_OUT)
        if (name == className)
            return true;
    return false;
}
} // namespace

bool NoResponseFilter::excludesClass(const RuntimeClass& runtimeClass) const { return isLeftOut(runtimeClass.name); }

// Goes by the reported name alone, so a subclass reporting an unlisted one is kept.
bool NoResponseFilter::excludes(const ExportItem& item) const { return isLeftOut(item.getClassName()); }

} // namespace ostrel
