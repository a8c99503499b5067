// Property values through the archives: each property is read and written as the archive type of
// its property type, reaching the member through the registry.
#include "core/model/CXArchive.h"
#include "core/model/Logging.h"
#include "core/model/PropertySource.h"

namespace ostrel {

namespace {
constexpr std::wstring_view INVALID_ARCHIVE_TYPE = L"Attempt to archive property %s to invalid type %d";
}

void PropertySource::in(CXArchive& archive, std::wstring_view name)
{
    const auto info = getPropertyInfo(name);
    if (!info || name == ITEM_TYPE || info->type == PropertyType::Custom)
        return;
    if (!info->member) {
        logWarn(log, INVALID_ARCHIVE_TYPE, name, static_cast<int>(info->type));
        return;
    }
    const PropertyMember member = info->member(*this);
    switch (info->type) {
    case PropertyType::String:
        archive.in(name, *std::get<std::wstring*>(member));
        return;
    case PropertyType::Int:
    case PropertyType::Long:
        archive.in(name, *std::get<std::int32_t*>(member));
        return;
    case PropertyType::Bool:
        archive.in(name, *std::get<bool*>(member));
        return;
    case PropertyType::Short:
        archive.in(name, *std::get<std::int16_t*>(member));
        return;
    case PropertyType::Time: {
        CTime time = CTime::fromTimeT(*std::get<std::time_t*>(member));
        archive.in(name, time);
        *std::get<std::time_t*>(member) = time.toTimeT();
        return;
    }
    case PropertyType::UnsignedLong:
        archive.in(name, *std::get<std::uint32_t*>(member));
        return;
    case PropertyType::Custom:
        return;
    }
    logWarn(log, INVALID_ARCHIVE_TYPE, name, static_cast<int>(info->type));
}

void PropertySource::out(CXArchive& archive, std::wstring_view name) const
{
    const auto info = getPropertyInfo(name);
    if (!info || info->type == PropertyType::Custom)
        return;
    if (info->type == PropertyType::String) {
        archive.out(name, getProperty(name));
        return;
    }
    if (!info->member) {
        logWarn(log, INVALID_ARCHIVE_TYPE, name, static_cast<int>(info->type));
        return;
    }
    const PropertyMember member = info->member(*this);
    switch (info->type) {
    case PropertyType::Int:
    case PropertyType::Long:
        archive.out(name, *std::get<std::int32_t*>(member));
        return;
    case PropertyType::Bool:
        archive.out(name, *std::get<bool*>(member));
        return;
    case PropertyType::Short:
        archive.out(name, *std::get<std::int16_t*>(member));
        return;
    case PropertyType::Time:
        archive.out(name, CTime::fromTimeT(*std::get<std::time_t*>(member)));
        return;
    case PropertyType::UnsignedLong:
        archive.out(name, *std::get<std::uint32_t*>(member));
        return;
    case PropertyType::String:
    case PropertyType::Custom:
        return;
    }
    logWarn(log, INVALID_ARCHIVE_TYPE, name, static_cast<int>(info->type));
}

void PropertySource::io(CXArchive& archive, std::wstring_view name)
{
    if (archive.isLoading())
        in(archive, name);
    else
        archive.out(name, getProperty(name));
}

} // namespace ostrel
