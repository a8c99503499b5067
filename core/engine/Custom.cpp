// A custom tool's item: its stored form and how it keeps up with its toolbox tool.
#include "core/engine/Custom.h"

#include "base/Logging.h"
#include "core/archive/ByteStream.h"
#include "core/archive/CXArchive.h"
#include "core/engine/CustomToolbox.h"
#include "core/model/PropertyFields.h"
#include "core/model/ScriptDocument.h"

#include <chrono>

namespace ostrel {

OSTREL_IMPLEMENT_SERIAL(Custom, "Custom", 2 | VERSIONABLE_SCHEMA, &Playable::s_runtimeClass)

log4cpp::Category& Custom::log = logCategory("Custom");

Custom::Custom() { propertyTable().declare(); }

// Null content is allowed and leaves the item without a child.
Custom::Custom(ScriptDocument* document, std::unique_ptr<ScriptItem> content)
    : Playable(document)
    , m_modifiedTimeStamp(now())
{
    propertyTable().declare();
    if (content)
        static_cast<void>(addItem(std::move(content)));
}

Custom::~Custom() = default;

const PropertyTable<Custom>& Custom::propertyTable()
{
    using P = ItemProperty<Custom>;
    static const P properties[] = {
        P(L"name", &Custom::m_name, L""),
        P(L"toolboxName", &Custom::m_toolboxName, L"").since(FormatGate::Schema, 2),
        P(L"modifiedTimeStamp", &Custom::m_modifiedTimeStamp, 0).as(PropertyType::Long).since(FormatGate::Schema, 2),
    };
    static const PropertyTable<Custom> table(L"Custom", properties);
    return table;
}

OSTREL_DESCRIBE_FIELDS(Custom)

std::int32_t Custom::now()
{
    const auto seconds
        = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch());
    return static_cast<std::int32_t>(seconds.count());
}

// Copies by storing the item to a memory stream and loading it back with a null document, so the
// copy is tied to none.
std::unique_ptr<ScriptItem> Custom::detachedCopy(const ScriptItem& item)
{
    CByteArrayStream stream;
    {
        CXArchive store(stream, ArchiveMode::Store);
        store.setDocument(item.getDocument());
        store.out(const_cast<ScriptItem*>(&item)); // storing only reads the item
        store.close();
    }
    // The storing archive is closed and its scope ended before the rewind, so the load starts at
    // the first byte of a complete stream.
    stream.seek(0, SeekOrigin::Begin);
    CXArchive load(stream, ArchiveMode::Load);
    load.setDocument(nullptr);
    std::unique_ptr<ScriptItem> copy;
    load.in(copy);
    return copy;
}

std::unique_ptr<Custom> Custom::detachedCopy(const Custom& item)
{
    // The cast picks the ScriptItem overload; without it this function would call itself.
    std::unique_ptr<ScriptItem> copy = detachedCopy(static_cast<const ScriptItem&>(item));
    return std::unique_ptr<Custom>(dynamic_cast<Custom*>(copy.release()));
}

// With previous 100, a present of 105 gives 105, while a present of 100, or of 90 after the clock
// was set back, gives 101.
std::int32_t Custom::nextStamp(std::int32_t previous)
{
    const std::int32_t present = now();
    return present > previous ? present : previous + 1;
}

// Tests the content's own top item first, then goes down through its children. Empty toolbox names
// are not compared, otherwise two items without a tool name would count as the same.
bool Custom::containsItself(const ScriptItem& content) const
{
    if (const auto* nested = dynamic_cast<const Custom*>(&content)) {
        if (nested->getName() == m_name || (!m_toolboxName.empty() && nested->getToolboxName() == m_toolboxName))
            return true;
    }
    for (const auto& child : content.getSubItems())
        if (containsItself(*child))
            return true;
    return false;
}

// Gives true whether or not the refresh changed anything.
bool Custom::execute()
{
    refreshFromToolbox();
    return true;
}

void Custom::refreshFromToolbox()
{
    ScriptDocument* document = getDocument();
    CustomToolbox* toolbox = document ? document->find<CustomToolbox>() : nullptr;
    if (!toolbox)
        return;
    // The tool toolbox is asked first, so it wins when both hold a tool of this name.
    Custom* tool = toolbox->findToolInList(ToolboxKind::Tool, m_toolboxName);
    if (!tool)
        tool = toolbox->findToolInList(ToolboxKind::Check, m_toolboxName);
    if (!tool) {
        // The toolbox lost the tool: this item's content becomes the tool again. The refresh
        // that adding triggers brings this item in line with it.
        toolbox->addTool(ToolboxKind::Tool, detachedCopy(*this));
        return;
    }
    // Equality is the test, not order: a tool whose stamp is earlier than the item's also replaces
    // the content.
    if (tool->getModifiedTimeStamp() == m_modifiedTimeStamp)
        return;
    logInfo(log, OUT_OF_DATE, m_name, getId());
    if (!tool->getSubItems().empty()) {
        const ScriptItem& content = *tool->getSubItems().front();
        // Anywhere in the content, not only at its top: a copy of this item inside the tool's
        // content would grow by one level at every refresh.
        if (containsItself(content)) {
            // Nothing has been cleared yet, so the old content stays. The old stamp stays too, so
            // the next refresh tries again and repeats the warning.
            logWarn(log, CONTAINS_ITSELF, m_name);
            return;
        }
        clear();
        static_cast<void>(addItem(content.clone(document)));
    } else {
        // A tool without content empties the item as well.
        clear();
    }
    // Taking over the tool's stamp, not the present time, is what makes the next refresh stop at
    // the equality test above.
    m_modifiedTimeStamp = tool->getModifiedTimeStamp();
}

void Custom::serializePayload(CXArchive& archive, unsigned version)
{
    const ArchivedFormat format = archivedFormat(archive, version, s_runtimeClass);
    // The base part comes before this class's fields, in storing and loading alike; changing the
    // order would make stored items unreadable.
    Playable::serializePayload(archive, version);
    propertyTable().archive(*this, archive, format);
}

} // namespace ostrel
