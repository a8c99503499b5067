#include "core/model/PropertyFields.h"

#include "core/model/PropertySource.h"

#include <map>
#include <mutex>
#include <type_traits>

namespace ostrel {

namespace {

struct Registry {
    std::vector<std::function<ClassFields()>> builders;
    std::once_flag built;
    // Run-time class name -> its fields; complete once built.
    std::map<std::string, std::shared_ptr<const ClassFields>, std::less<>> classes;
};

Registry& registry()
{
    static Registry instance;
    return instance;
}

// Builds every description on first use: the tables and run-time classes they name are statics
// of other files, ready only after static initialisation.
Registry& built()
{
    Registry& all = registry();
    std::call_once(all.built, [&all] {
        for (const auto& build : all.builders) {
            ClassFields fields = build();
            if (!fields.runtimeClass)
                continue;
            const std::string name = fields.runtimeClass->name;
            all.classes.try_emplace(name, std::make_shared<const ClassFields>(std::move(fields)));
        }
    });
    return all;
}

} // namespace

std::wstring defaultText(PropertyType type, const PropertyDefault& value)
{
    return std::visit(
        [type](const auto& given) -> std::wstring {
            using V = std::decay_t<decltype(given)>;
            if (type == PropertyType::Custom)
                return {};
            if constexpr (std::is_same_v<V, std::wstring_view>)
                return std::wstring(given);
            else if constexpr (std::is_same_v<V, bool>)
                return given ? L"true" : L"false";
            else if constexpr (std::is_same_v<V, std::time_t>)
                return formatPropertyTime(given);
            else if constexpr (std::is_same_v<V, std::uint32_t>)
                // Read back as getProperty does: "%d" of the 32-bit pattern.
                return std::to_wstring(static_cast<std::int32_t>(given));
            else
                return std::to_wstring(given);
        },
        value);
}

bool PropertyFields::describe(std::function<ClassFields()> build)
{
    registry().builders.push_back(std::move(build));
    return true;
}

std::shared_ptr<const ClassFields> PropertyFields::find(const RuntimeClass& runtimeClass)
{
    const Registry& all = built();
    const auto found = all.classes.find(runtimeClass.name);
    return found == all.classes.end() ? nullptr : found->second;
}

} // namespace ostrel
