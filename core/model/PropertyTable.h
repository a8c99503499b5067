#pragma once
// Each property of a class described once: its registered name, member, type, default, the first
// stored format that holds it and the element toXml writes it under. A class keeps one static
// table of these in its .cpp, in the order its archive holds the values; the table registers the
// properties, reads and writes them through the archives and writes their XML fragments, so that
// none of these can drift from the others.

#include "core/model/PropertySource.h"

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace ostrel {

class CXArchive;

// The number of the stored format that decides whether a file holds a value.
enum class FormatGate : std::uint8_t {
    Always, // every file holds it
    ItemVersion, // the item payload version of the stored item header
    DocumentVersion, // the version code of the document
    Schema, // the schema of the describing class
    NotArchived, // registered only; the archives never hold it
};

// The format numbers of one archive operation: what the store half writes (the current ones
// unless a test forces older ones), or what the file being loaded holds.
struct ArchivedFormat {
    unsigned itemVersion = 0;
    int documentVersion = 0;
    std::uint32_t schema = 0;

    [[nodiscard]] constexpr bool holds(FormatGate gate, std::int64_t from) const
    {
        switch (gate) {
        case FormatGate::Always:
            return true;
        case FormatGate::ItemVersion:
            return itemVersion >= from;
        case FormatGate::DocumentVersion:
            return documentVersion >= from;
        case FormatGate::Schema:
            return schema >= from;
        case FormatGate::NotArchived:
            break;
        }
        return false;
    }
};

// How a member of a lazily made part is reached: Peek never makes the part (without it, the answer
// is the member of a part holding the defaults, which is only read), Make makes it first.
enum class PartUse : std::uint8_t { Peek, Make };

// When toXml writes a property.
enum class XmlWrite : std::uint8_t { Never, Always, WhenNotEmpty };

// A default as the table spells it; text defaults are literals.
using PropertyDefault = std::variant<std::wstring_view, std::int32_t, bool, std::int16_t, std::time_t, std::uint32_t>;

namespace property_detail {
template <typename T> struct DefaultOf {
    using type = T;
};
template <> struct DefaultOf<std::wstring> {
    using type = std::wstring_view;
};

// Archives one value as the archive type of its member (times as the archive's time value).
void transfer(CXArchive& archive, std::wstring_view name, const PropertyMember& member);
// Gives the member the default.
void assign(const PropertyMember& member, const PropertyDefault& value);
// "<Element>value</Element>\n" as ScriptItem::toXmlElement writes it; empty when `when` asks for
// a non-empty text and the text is empty.
[[nodiscard]] std::wstring xmlElement(std::wstring_view element, const PropertyMember& member, XmlWrite when);
[[nodiscard]] bool isStoring(const CXArchive& archive);
} // namespace property_detail

// One entry of a class's table: a property, or (archived()) non-property data the archive holds
// at that point of the sequence. Built with the modifiers: P(L"name", &Step::m_name, L"Step")
// .since(FormatGate::Schema, 2).xml(L"Name").
template <typename Owner> struct ItemProperty {
    using Member = std::variant<std::wstring Owner::*, std::int32_t Owner::*, bool Owner::*, std::int16_t Owner::*,
        std::time_t Owner::*, std::uint32_t Owner::*>;
    // A member of a part the owner makes only for a value other than the part's default, so that
    // rarely set properties cost their objects one pointer.
    template <typename T> using PartAccess = T* (*)(Owner&, PartUse);
    using PartMember = std::variant<std::monostate, PartAccess<std::wstring>, PartAccess<std::int32_t>,
        PartAccess<bool>, PartAccess<std::int16_t>, PartAccess<std::time_t>, PartAccess<std::uint32_t>>;
    using Hook = void (Owner::*)(CXArchive&);
    // A hook whose stored layout itself depends on the format (a value whose stored type changed).
    using FormatHook = void (Owner::*)(CXArchive&, const ArchivedFormat&);

    // The member may belong to a base class (Documentable's name and documentation).
    template <typename T, typename Base> constexpr ItemProperty(
        std::wstring_view propertyName, T Base::*memberOfBase, typename property_detail::DefaultOf<T>::type defaultText)
        : name(propertyName)
        , member(static_cast<T Owner::*>(memberOfBase))
        , type(propertyTypeOf<T>())
        , defaultValue(std::in_place_type<typename property_detail::DefaultOf<T>::type>, defaultText)
        , olderFiles(defaultValue)
    {
    }
    // A property held in the owner's lazily made part, reached through `access`.
    template <typename T> constexpr ItemProperty(
        std::wstring_view propertyName, PartAccess<T> access, typename property_detail::DefaultOf<T>::type defaultText)
        : name(propertyName)
        , part(access)
        , type(propertyTypeOf<T>())
        , defaultValue(std::in_place_type<typename property_detail::DefaultOf<T>::type>, defaultText)
        , olderFiles(defaultValue)
    {
    }
    // Data that is no property (actions, records) archived by the hook at this point.
    [[nodiscard]] static constexpr ItemProperty archived(Hook archiveHook) { return ItemProperty(archiveHook); }
    [[nodiscard]] static constexpr ItemProperty archived(FormatHook archiveHook) { return ItemProperty(archiveHook); }

    // The first format that holds the value; older files load the default (or olderFilesMean).
    [[nodiscard]] constexpr ItemProperty since(FormatGate formatGate, std::int64_t first) const
    {
        ItemProperty copy = *this;
        copy.gate = formatGate;
        copy.from = first;
        return copy;
    }
    [[nodiscard]] constexpr ItemProperty notArchived() const { return since(FormatGate::NotArchived, 0); }
    // An explicit type code: the only way to a PropertyType::Long property.
    [[nodiscard]] constexpr ItemProperty as(PropertyType propertyType) const
    {
        ItemProperty copy = *this;
        copy.type = propertyType;
        return copy;
    }
    // What a file older than the gate means, where that is not the new item's default.
    template <typename T> [[nodiscard]] constexpr ItemProperty olderFilesMean(T value) const
    {
        ItemProperty copy = *this;
        copy.olderFiles = value;
        return copy;
    }
    // toXml writes the property under that element, at `order` among the table's elements
    // (equal orders keep table order).
    [[nodiscard]] constexpr ItemProperty xml(
        std::wstring_view element, XmlWrite when = XmlWrite::Always, int order = 0) const
    {
        ItemProperty copy = *this;
        copy.xmlElement = element;
        copy.xmlWhen = when;
        copy.xmlOrder = order;
        return copy;
    }

    [[nodiscard]] bool isProperty() const { return hook == nullptr && formatHook == nullptr; }
    [[nodiscard]] bool isPart() const { return part.index() != 0; }
    // The value inside the object; Make makes a lazily made part that holds it, Peek does not
    // (and its answer is then only read).
    [[nodiscard]] PropertyMember memberOf(const Owner& owner, PartUse use = PartUse::Make) const
    {
        auto& target = const_cast<Owner&>(owner);
        if (isPart())
            return std::visit(
                [&target, use](auto access) -> PropertyMember {
                    if constexpr (std::is_same_v<decltype(access), std::monostate>)
                        return {};
                    else
                        return access(target, use);
                },
                part);
        return std::visit([&target](auto pointer) -> PropertyMember { return &(target.*pointer); }, member);
    }
    // Changes the value through `change` (given the member to write), making a lazily made part
    // only when the value comes out other than it was: loading the defaults makes none.
    template <typename Change> void changeValue(Owner& owner, Change&& change) const
    {
        if (!isPart()) {
            change(memberOf(owner));
            return;
        }
        std::visit(
            [&owner, &change](auto access) {
                if constexpr (!std::is_same_v<decltype(access), std::monostate>) {
                    const auto* current = access(owner, PartUse::Peek);
                    auto value = *current;
                    change(PropertyMember(&value));
                    if (value != *current)
                        *access(owner, PartUse::Make) = std::move(value);
                }
            },
            part);
    }

    std::wstring_view name;
    Member member {};
    PartMember part {};
    Hook hook = nullptr;
    FormatHook formatHook = nullptr;
    PropertyType type = PropertyType::Custom;
    PropertyDefault defaultValue;
    PropertyDefault olderFiles;
    FormatGate gate = FormatGate::Always;
    std::int64_t from = 0;
    std::wstring_view xmlElement;
    XmlWrite xmlWhen = XmlWrite::Never;
    int xmlOrder = 0;

private:
    constexpr explicit ItemProperty(Hook archiveHook)
        : hook(archiveHook)
    {
    }
    constexpr explicit ItemProperty(FormatHook archiveHook)
        : formatHook(archiveHook)
    {
    }
};

// The table of one class: registers, archives and writes the XML of what it describes.
template <typename Owner> class PropertyTable {
public:
    using Property = ItemProperty<Owner>;

    template <std::size_t N> PropertyTable(std::wstring_view itemType, const Property (&properties)[N])
        : m_itemType(itemType)
        , m_properties(properties, N)
    {
    }
    PropertyTable(const PropertyTable&) = delete;
    PropertyTable& operator=(const PropertyTable&) = delete;

    [[nodiscard]] std::wstring_view itemType() const { return m_itemType; }
    [[nodiscard]] std::span<const Property> properties() const { return m_properties; }

    // Registers "itemType" and every property under Owner's run-time class, once per process;
    // called from each constructor. Safe on any thread.
    void declare() const
    {
        std::call_once(m_declared, [this] {
            const RuntimeClass& runtimeClass = Owner::s_runtimeClass;
            PropertySource::addProperty(runtimeClass,
                PropertyInfo {
                    std::wstring(m_itemType), std::wstring(PropertySource::ITEM_TYPE), PropertyType::String, {} });
            for (const Property& property : m_properties) {
                if (!property.isProperty())
                    continue;
                PropertySource::addProperty(runtimeClass,
                    PropertyInfo { std::wstring(m_itemType), std::wstring(property.name), property.type,
                        [&property](const PropertySource& source) {
                            return property.memberOf(dynamic_cast<const Owner&>(source));
                        },
                        [&property](const PropertySource& source) {
                            return property.memberOf(dynamic_cast<const Owner&>(source), PartUse::Peek);
                        } });
            }
        });
    }

    // The values in table order, each where the format holds it; loading a file that predates a
    // property gives the member its default.
    void archive(Owner& owner, CXArchive& archive, const ArchivedFormat& format) const
    {
        const bool storing = property_detail::isStoring(archive);
        for (const Property& property : m_properties) {
            if (!format.holds(property.gate, property.from)) {
                if (!storing && property.isProperty() && property.gate != FormatGate::NotArchived)
                    property.changeValue(owner, [&property](const PropertyMember& member) {
                        property_detail::assign(member, property.olderFiles);
                    });
                continue;
            }
            if (property.isProperty() && storing)
                property_detail::transfer(archive, property.name, property.memberOf(owner, PartUse::Peek));
            else if (property.isProperty())
                property.changeValue(owner, [&archive, &property](const PropertyMember& member) {
                    property_detail::transfer(archive, property.name, member);
                });
            else if (property.hook)
                (owner.*property.hook)(archive);
            else
                (owner.*property.formatHook)(archive, format);
        }
    }

    // The XML fragments of the properties that have an element, in their XML order.
    [[nodiscard]] std::wstring toXml(const Owner& owner) const
    {
        std::vector<const Property*> written;
        for (const Property& property : m_properties)
            if (property.isProperty() && property.xmlWhen != XmlWrite::Never)
                written.push_back(&property);
        std::stable_sort(written.begin(), written.end(),
            [](const Property* a, const Property* b) { return a->xmlOrder < b->xmlOrder; });
        std::wstring xml;
        for (const Property* property : written)
            xml += property_detail::xmlElement(
                property->xmlElement, property->memberOf(owner, PartUse::Peek), property->xmlWhen);
        return xml;
    }

private:
    std::wstring_view m_itemType;
    std::span<const Property> m_properties;
    mutable std::once_flag m_declared;
};

} // namespace ostrel
