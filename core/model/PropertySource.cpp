/*
 * Reads and writes typed members of objects as text, through a process-wide registry keyed by
 * run-time class name. Registration fills the registry under the exclusive lock, and lookups take
 * the shared one. getProperty and setProperty first find the entry with getPropertyInfo, then use
 * its accessor to reach the member inside this object and convert by type code. The lock covers
 * the registry only, so access to the members themselves is not synchronised here.
 */
#include "core/model/PropertySource.h"

#include "base/Logging.h"
#include "base/Text.h"

#include <cerrno>
#include <cwchar>
#include <map>
#include <mutex>
#include <shared_mutex>

namespace ostrel {

log4cpp::Category& PropertySource::log = logCategory("PropertySource");

namespace {
constexpr std::wstring_view INVALID_INTEGER = L"Attempt to set invalid value %s for integer property %s";
constexpr std::wstring_view INVALID_LONG = L"Attempt to set invalid value %s for long integer property %s";
constexpr std::wstring_view INVALID_UNSIGNED = L"Attempt to set invalid value %s for unsigned long property %s";
constexpr std::wstring_view INVALID_BOOLEAN = L"Attempt to set invalid value %s for boolean property %s";
constexpr std::wstring_view INVALID_DATE
    = L"Attempt to set date to invalid value %s for property %s:  date could not be parsed";
// Takes the property name first and then the type code, whereas the messages above take the
// refused value first.
constexpr std::wstring_view INVALID_TYPE = L"Attempt to set property %s to invalid type %d";
constexpr std::wstring_view TRUE_TEXT = L"true";
constexpr std::wstring_view FALSE_TEXT = L"false";
constexpr const char* TIME_FORMAT = "%Y-%m-%d %H:%M:%S";

// Reads one integer the way "%d" / "%u" do: leading blanks and a sign allowed, trailing text
// ignored, at least one digit required. Out-of-range values keep their low bits, as a 32-bit
// scanf wraps them.
std::optional<long long> scanInteger(std::wstring_view text)
{
    // wcstoll needs a terminating null, which a string_view does not promise.
    const std::wstring copy(text);
    const wchar_t* begin = copy.c_str();
    wchar_t* end = nullptr;
    // wcstoll sets errno only on failure, so an ERANGE left by an earlier call would be taken for
    // an overflow here.
    errno = 0;
    const long long value = std::wcstoll(begin, &end, 10);
    // No digits were found: "abc" and empty text end here, while "12abc" gives 12.
    if (end == begin)
        return std::nullopt;
    if (errno == ERANGE) {
        // Too large even for 64 bits: keep the low bits of the unsigned reading.
        errno = 0;
        const unsigned long long wide = std::wcstoull(begin, &end, 10);
        return static_cast<long long>(wide);
    }
    return value;
}

// Goes through unsigned types, whose conversions wrap by modulo: 70000 becomes 4464 as a 16-bit
// value, and 4294967295 becomes -1 as a signed 32-bit one.
template <typename T> T lowBits(long long value)
{
    return static_cast<T>(static_cast<std::make_unsigned_t<T>>(static_cast<unsigned long long>(value)));
}
} // namespace

struct PropertySource::Registry {
    std::shared_mutex lock;
    std::map<std::string, PropertyMap, std::less<>> classes;
};

PropertySource::Registry& PropertySource::registry()
{
    static Registry s_properties;
    return s_properties;
}

PropertySource::~PropertySource() = default;

void PropertySource::addProperty(const RuntimeClass& runtimeClass, PropertyInfo info)
{
    // The entry is built before the lock is taken, which keeps the exclusive section short.
    // Entries are const and shared, so a reader still holding a replaced one keeps a valid object.
    auto shared = std::make_shared<const PropertyInfo>(std::move(info));
    Registry& reg = registry();
    std::unique_lock guard(reg.lock);
    reg.classes[runtimeClass.name].insert_or_assign(shared->name, std::move(shared));
}

void PropertySource::registerItemType(std::wstring_view itemType)
{
    // No accessor is given: getProperty answers this name from the entry's itemType, and
    // setProperty refuses it.
    addProperty(
        getRuntimeClass(), PropertyInfo { std::wstring(itemType), std::wstring(ITEM_TYPE), PropertyType::String, {} });
}

void PropertySource::registerCustomProperty(std::wstring_view itemType, std::wstring_view name)
{
    addProperty(
        getRuntimeClass(), PropertyInfo { std::wstring(itemType), std::wstring(name), PropertyType::Custom, {} });
}

PropertyMap PropertySource::getProperties(const RuntimeClass& runtimeClass)
{
    Registry& reg = registry();
    {
        std::shared_lock guard(reg.lock);
        const auto it = reg.classes.find(runtimeClass.name);
        if (it != reg.classes.end())
            return it->second;
    }
    // A shared lock cannot be upgraded, so it is released before this one is taken. Another thread
    // may have registered the class in between; operator[] then finds its map, and otherwise
    // creates an empty one.
    std::unique_lock guard(reg.lock);
    return reg.classes[runtimeClass.name];
}

std::shared_ptr<const PropertyInfo> PropertySource::getPropertyInfo(std::wstring_view name) const
{
    Registry& reg = registry();
    std::shared_lock guard(reg.lock);
    // The most derived class is searched first, so its entry hides one of the same name in a base
    // class. Classes that registered nothing are passed over. The returned pointer keeps the entry
    // alive after the lock is gone.
    for (const RuntimeClass* cls = &getRuntimeClass(); cls; cls = cls->base) {
        const auto classIt = reg.classes.find(cls->name);
        if (classIt == reg.classes.end())
            continue;
        const auto it = classIt->second.find(name);
        if (it != classIt->second.end())
            return it->second;
    }
    return nullptr;
}

std::wstring PropertySource::getProperty(std::wstring_view name) const
{
    const auto info = getPropertyInfo(name);
    if (info && info->type == PropertyType::String && name == ITEM_TYPE)
        return info->itemType;
    if (!info || !info->member)
        return {};
    const PropertyMember member = info->memberToRead(*this);
    // The type code must agree with the pointer type the accessor returns, or std::get throws
    // std::bad_variant_access.
    switch (info->type) {
    case PropertyType::String:
        return *std::get<std::wstring*>(member);
    case PropertyType::Int:
    case PropertyType::Long:
        return format(L"%d", *std::get<std::int32_t*>(member));
    case PropertyType::UnsignedLong:
        // "%d" of the 32-bit pattern: values above 2147483647 read negative.
        return format(L"%d", static_cast<std::int32_t>(*std::get<std::uint32_t*>(member)));
    case PropertyType::Short:
        return format(L"%d", *std::get<std::int16_t*>(member));
    case PropertyType::Bool:
        return std::wstring(*std::get<bool*>(member) ? TRUE_TEXT : FALSE_TEXT);
    case PropertyType::Time:
        return formatPropertyTime(*std::get<std::time_t*>(member));
    case PropertyType::Custom:
        break;
    }
    return {};
}

bool PropertySource::setProperty(std::wstring_view name, std::wstring_view value)
{
    if (name == ITEM_TYPE)
        return false;
    const auto info = getPropertyInfo(name);
    if (!info)
        return false;
    // Nothing is stored here; true only says that the name is known. The value is left to the
    // class's own override.
    if (info->type == PropertyType::Custom)
        return true;
    if (!info->member) {
        logWarn(log, INVALID_TYPE, name, static_cast<int>(info->type));
        return false;
    }
    // Writing uses member and not readMember, because a lazily made part has to exist before it
    // can be changed.
    const PropertyMember member = info->member(*this);
    switch (info->type) {
    case PropertyType::String:
        *std::get<std::wstring*>(member) = std::wstring(value);
        return true;
    case PropertyType::Int:
    case PropertyType::Short:
    case PropertyType::Long:
    case PropertyType::UnsignedLong: {
        const auto number = scanInteger(value);
        if (!number) {
            const std::wstring_view message = info->type == PropertyType::Long ? INVALID_LONG
                : info->type == PropertyType::UnsignedLong                     ? INVALID_UNSIGNED
                                                                               : INVALID_INTEGER;
            logWarn(log, message, value, name);
            return false;
        }
        // Out-of-range numbers wrap instead of being refused: "40000" stores -25536 in a Short.
        // "-1" stores 4294967295 in an UnsignedLong, so the text getProperty gives for that value
        // restores it.
        if (info->type == PropertyType::Short)
            *std::get<std::int16_t*>(member) = lowBits<std::int16_t>(*number);
        else if (info->type == PropertyType::UnsignedLong)
            *std::get<std::uint32_t*>(member) = lowBits<std::uint32_t>(*number);
        else
            *std::get<std::int32_t*>(member) = lowBits<std::int32_t>(*number);
        return true;
    }
    case PropertyType::Bool:
        if (value == TRUE_TEXT || value == FALSE_TEXT) {
            *std::get<bool*>(member) = value == TRUE_TEXT;
            return true;
        }
        logWarn(log, INVALID_BOOLEAN, value, name);
        return false;
    case PropertyType::Time:
        if (const auto time = parsePropertyTime(value))
            *std::get<std::time_t*>(member) = *time;
        else
            logWarn(log, INVALID_DATE, value, name);
        return true;
    case PropertyType::Custom:
        break;
    }
    // Custom has already returned above, so only a type code outside the listed cases arrives
    // here.
    logWarn(log, INVALID_TYPE, name, static_cast<int>(info->type));
    return false;
}

std::wstring formatPropertyTime(std::time_t time)
{
    std::tm local {};
    // localtime_r fills the caller's structure, so threads do not share a result buffer. It fails
    // when the year does not fit, and the text is then empty.
    if (!localtime_r(&time, &local))
        return {};
    char buffer[64];
    const std::size_t length = std::strftime(buffer, sizeof buffer, TIME_FORMAT, &local);
    return fromUtf8(std::string_view(buffer, length));
}

// The first pattern that matches the whole text wins. "03/01/2024 2:05:00 PM" fails the ISO forms
// and is read by the first US form as 14:05:00.
std::optional<std::time_t> parsePropertyTime(std::wstring_view text)
{
    // ISO forms first (what getProperty writes), then the US forms of the default locale.
    static constexpr const char* FORMATS[] = {
        "%Y-%m-%d %H:%M:%S",
        "%Y-%m-%d %H:%M",
        "%Y-%m-%dT%H:%M:%S",
        "%Y-%m-%d",
        "%m/%d/%Y %I:%M:%S %p",
        "%m/%d/%Y %I:%M %p",
        "%m/%d/%Y %H:%M:%S",
        "%m/%d/%Y %H:%M",
        "%m/%d/%Y",
    };
    const std::string utf8 = toUtf8(text);
    for (const char* pattern : FORMATS) {
        // Cleared for each pattern, because a failed strptime may leave some fields filled. The
        // zeros also make a date without a time mean midnight.
        std::tm parsed {};
        const char* end = strptime(utf8.c_str(), pattern, &parsed);
        if (!end)
            continue;
        while (*end == ' ' || *end == '\t')
            ++end;
        // Apart from trailing blanks, leftover text rejects the pattern, so "2024-03-01 xyz" is
        // not accepted as a plain date.
        if (*end != '\0')
            continue;
        parsed.tm_isdst = -1; // let the time zone decide summer time for that date
        const std::time_t time = std::mktime(&parsed);
        if (time == static_cast<std::time_t>(-1))
            continue;
        return time;
    }
    return std::nullopt;
}

} // namespace ostrel
