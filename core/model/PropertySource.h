#pragma once
// Named, typed properties of items, variables and play contexts. Dialogs, the tree search, exports,
// automation and the archives read and write them by name without knowing the class. Each class
// registers its properties once, under its run-time class; lookups also search the base classes.

#include "core/archive/Persistent.h"

#include <cstdint>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

namespace log4cpp {
class Category;
}

namespace ostrel {

class CXArchive;
class PropertySource;
template <typename Owner> class PropertyTable;

// Type code of a property; the numbers are stored nowhere but appear in log messages.
enum class PropertyType : int {
    String = 0, // std::wstring
    Int = 1, // std::int32_t, text "%d"
    Bool = 2, // "true" / "false", case-sensitive
    Short = 3, // std::int16_t, set keeps the low 16 bits
    Long = 4, // std::int32_t registered as a long (different warning text)
    Time = 5, // std::time_t, text "%Y-%m-%d %H:%M:%S" in local time
    UnsignedLong = 6, // std::uint32_t, reads with "%d" (so 4294967295 reads "-1"), sets with "%u"
    Custom = 7, // the class reads and writes the value itself (getProperty/setProperty overrides)
};

// The member a property stands for, reached inside one object.
using PropertyMember = std::variant<std::wstring*, std::int32_t*, bool*, std::int16_t*, std::time_t*, std::uint32_t*>;

struct PropertyInfo {
    std::wstring itemType; // item-type name of the registering class ("Step")
    std::wstring name;
    PropertyType type = PropertyType::Custom;
    // Finds the member inside an object of the registering class; empty for a custom property.
    // It replaces a raw byte offset, which C++ does not define for classes with virtual bases
    // or non-standard layout.
    std::function<PropertyMember(const PropertySource&)> member;
    // The same for reading only, where reaching the member for writing would cost (a lazily made
    // part); empty: member.
    std::function<PropertyMember(const PropertySource&)> readMember = {};

    [[nodiscard]] PropertyMember memberToRead(const PropertySource& source) const
    {
        return readMember ? readMember(source) : member(source);
    }
};

// The type code of a member type.
template <typename T> [[nodiscard]] constexpr PropertyType propertyTypeOf()
{
    if constexpr (std::is_same_v<T, std::wstring>)
        return PropertyType::String;
    else if constexpr (std::is_same_v<T, std::int32_t>)
        return PropertyType::Int;
    else if constexpr (std::is_same_v<T, bool>)
        return PropertyType::Bool;
    else if constexpr (std::is_same_v<T, std::int16_t>)
        return PropertyType::Short;
    else if constexpr (std::is_same_v<T, std::time_t>)
        return PropertyType::Time;
    else if constexpr (std::is_same_v<T, std::uint32_t>)
        return PropertyType::UnsignedLong;
    else
        static_assert(sizeof(T) == 0, "unsupported property member type");
}

// Property name -> info, in plain code-unit order of the names (not registration order).
using PropertyMap = std::map<std::wstring, std::shared_ptr<const PropertyInfo>, std::less<>>;

class PropertySource {
public:
    // The property that every class registers first, as text; it is read-only.
    static constexpr std::wstring_view ITEM_TYPE = L"itemType";

    PropertySource() = default;
    PropertySource(const PropertySource&) = default;
    PropertySource& operator=(const PropertySource&) = default;
    virtual ~PropertySource();

    // The value as text: "%d", "true"/"false", "%Y-%m-%d %H:%M:%S" (local time), the text itself;
    // "itemType" gives the item-type name. Empty for an unknown name or a custom property.
    [[nodiscard]] virtual std::wstring getProperty(std::wstring_view name) const;
    // Stores a value given as text. False for "itemType", an unknown name or a value the type
    // refuses (a warning is logged and the member keeps its value). A date that cannot be parsed
    // is logged and ignored but still answers true, as callers have always been told.
    virtual bool setProperty(std::wstring_view name, std::wstring_view value);
    // Keys the registry; answered by OSTREL_DECLARE_SERIAL in the deriving class.
    [[nodiscard]] virtual const RuntimeClass& getRuntimeClass() const = 0;

    // The properties registered by exactly that class (a copy: the registry may grow meanwhile).
    [[nodiscard]] static PropertyMap getProperties(const RuntimeClass& runtimeClass);
    [[nodiscard]] PropertyMap getProperties() const { return getProperties(getRuntimeClass()); }

    // Registration from a class's declareProperties, run once per class from its constructor
    // (std::call_once on a static flag). The member is named by member pointer (&Step::m_name);
    // registering a name again replaces the earlier entry. Safe on any thread.
    template <typename Owner, typename T>
    void registerProperty(std::wstring_view itemType, std::wstring_view name, T Owner::*member)
    {
        registerProperty(itemType, name, typeOf<T>(), member);
    }
    // Registers "itemType" (read-only text giving the item-type name); by convention first.
    void registerItemType(std::wstring_view itemType);
    void registerCustomProperty(std::wstring_view itemType, std::wstring_view name);

    static log4cpp::Category& log;

protected:
    // Registers with an explicit type code; the only way to a PropertyType::Long property.
    template <typename Owner, typename T>
    void registerProperty(std::wstring_view itemType, std::wstring_view name, PropertyType type, T Owner::*member)
    {
        static_assert(std::is_base_of_v<PropertySource, Owner> || std::is_polymorphic_v<Owner>,
            "the member must belong to the property source's object");
        addProperty(getRuntimeClass(),
            PropertyInfo { std::wstring(itemType), std::wstring(name), type,
                [member](const PropertySource& source) -> PropertyMember {
                    auto& owner = const_cast<Owner&>(dynamic_cast<const Owner&>(source));
                    return &(owner.*member);
                } });
    }

    // The info of the named property, searching this object's class first, then each base class.
    [[nodiscard]] std::shared_ptr<const PropertyInfo> getPropertyInfo(std::wstring_view name) const;

    // Property values through an archive, each as the archive type of its property: text, int
    // (Int), bool, short, int (Long), time, unsigned (UnsignedLong); custom properties and unknown
    // names archive nothing. in never reads "itemType"; out writes it as the item-type name.
    void in(CXArchive& archive, std::wstring_view name);
    void out(CXArchive& archive, std::wstring_view name) const;
    // in when the archive loads, out when it stores.
    void io(CXArchive& archive, std::wstring_view name);

private:
    // A class's described properties register through its table.
    template <typename Owner> friend class PropertyTable;
    template <typename T> static constexpr PropertyType typeOf() { return propertyTypeOf<T>(); }
    static void addProperty(const RuntimeClass& runtimeClass, PropertyInfo info);
    // The registry: run-time class name -> that class's properties. Built on first use, so that
    // registrations during static initialisation find it; guarded by a reader-writer lock because
    // a background session may build the first object of a class while the UI thread reads.
    struct Registry;
    static Registry& registry();
};

// Text forms shared with the archives' time values.
[[nodiscard]] std::wstring formatPropertyTime(std::time_t time);
// Parses a local date and time ("2024-03-01 14:05:00", "2024-03-01", "03/01/2024 2:05:00 PM" ...).
[[nodiscard]] std::optional<std::time_t> parsePropertyTime(std::wstring_view text);

} // namespace ostrel
