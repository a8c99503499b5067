// Property values through the archives: each property is read and written as the archive type of
// its property type, reaching the member through the registry.
#include "core/archive/CXArchive.h"
#include "base/Logging.h"
#include "core/model/PropertySource.h"
#include "core/model/PropertyTable.h"
#include "core/model/ScriptItem.h"

#include <type_traits>

namespace ostrel {

namespace {
constexpr std::wstring_view INVALID_ARCHIVE_TYPE = L"Attempt to archive property %s to invalid type %d";

enum class Direction { In, Out };

// Each member type has its own archive operation; times go through the archive's time value.
void transfer(CXArchive& archive, std::wstring_view name, const PropertyMember& member, Direction direction)
{
    std::visit(
        [&](auto* value) {
            using T = std::remove_pointer_t<decltype(value)>;
            if constexpr (std::is_same_v<T, std::time_t>) {
                CTime time = CTime::fromTimeT(*value);
                if (direction == Direction::Out) {
                    archive.out(name, time);
                } else {
                    archive.in(name, time);
                    *value = time.toTimeT();
                }
            } else if (direction == Direction::Out) {
                archive.out(name, *value);
            } else {
                archive.in(name, *value);
            }
        },
        member);
}
} // namespace

namespace property_detail {

void transfer(CXArchive& archive, std::wstring_view name, const PropertyMember& member)
{
    ostrel::transfer(archive, name, member, archive.isStoring() ? Direction::Out : Direction::In);
}

bool isStoring(const CXArchive& archive) { return archive.isStoring(); }

void assign(const PropertyMember& member, const PropertyDefault& value)
{
    std::visit(
        [&value](auto* target) {
            using T = std::remove_pointer_t<decltype(target)>;
            std::visit(
                [target](const auto& given) {
                    using V = std::decay_t<decltype(given)>;
                    if constexpr (std::is_same_v<T, std::wstring>) {
                        if constexpr (std::is_same_v<V, std::wstring_view>)
                            *target = std::wstring(given);
                    } else if constexpr (!std::is_same_v<V, std::wstring_view>) {
                        *target = static_cast<T>(given);
                    }
                },
                value);
        },
        member);
}

std::wstring xmlElement(std::wstring_view element, const PropertyMember& member, XmlWrite when)
{
    return std::visit(
        [&](auto* value) -> std::wstring {
            using T = std::remove_pointer_t<decltype(value)>;
            if constexpr (std::is_same_v<T, std::wstring>) {
                if (when == XmlWrite::WhenNotEmpty && value->empty())
                    return {};
                return ScriptItem::toXmlElement(element, *value);
            } else if constexpr (std::is_same_v<T, bool>) {
                return ScriptItem::toXmlElement(element, *value ? L"true" : L"false");
            } else if constexpr (std::is_same_v<T, std::time_t>) {
                return ScriptItem::toXmlTimeElement(element, *value);
            } else {
                return ScriptItem::toXmlElement(element, static_cast<long>(*value));
            }
        },
        member);
}

} // namespace property_detail

void PropertySource::in(CXArchive& archive, std::wstring_view name)
{
    const auto info = getPropertyInfo(name);
    if (!info || name == ITEM_TYPE || info->type == PropertyType::Custom)
        return;
    if (!info->member) {
        logWarn(log, INVALID_ARCHIVE_TYPE, name, static_cast<int>(info->type));
        return;
    }
    transfer(archive, name, info->member(*this), Direction::In);
}

void PropertySource::out(CXArchive& archive, std::wstring_view name) const
{
    const auto info = getPropertyInfo(name);
    if (!info || info->type == PropertyType::Custom)
        return;
    if (info->type == PropertyType::String) {
        archive.out(name, getProperty(name)); // "itemType" writes the item-type name
        return;
    }
    if (!info->member) {
        logWarn(log, INVALID_ARCHIVE_TYPE, name, static_cast<int>(info->type));
        return;
    }
    // Storing only reads the member; the archive's store operations take values.
    transfer(archive, name, info->memberToRead(*this), Direction::Out);
}

void PropertySource::io(CXArchive& archive, std::wstring_view name)
{
    // Text properties store their text either way. Any other property stores its typed value:
    // its text stored where `in` reads a number or flag would put the data out of step.
    if (archive.isLoading())
        in(archive, name);
    else
        out(archive, name);
}

} // namespace ostrel
