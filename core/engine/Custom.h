#pragma once
// A custom tool in the script: a container whose one child is the content of a tool the tester
// made by dropping items onto the toolbox. It follows that tool by its toolbox name: when it
// plays, and after every change of the toolboxes, a tool stamped later than the item replaces the
// item's content. The toolboxes themselves hold Custom items too (without a document).

#include "core/engine/Playable.h"

#include <cstdint>
#include <memory>
#include <string>

namespace ostrel {

class Custom : public Playable {
    OSTREL_DECLARE_SERIAL(Custom)
public:
    static constexpr std::wstring_view CONTAINS_ITSELF
        = L"Custom item '%s' contains itself! Ignoring refresh of this item to avoid recursive update.";
    static constexpr std::wstring_view OUT_OF_DATE
        = L"Custom item %s (id=%d) is out of date with the toolbox:  updating..";

    Custom();
    // Holds `content` as its child, stamped now.
    Custom(ScriptDocument* document, std::unique_ptr<ScriptItem> content);
    ~Custom() override;

    [[nodiscard]] const std::wstring& getName() const { return m_name; }
    void setName(const std::wstring& name) { m_name = name; }
    [[nodiscard]] const std::wstring& getToolboxName() const { return m_toolboxName; }
    void setToolboxName(const std::wstring& name) { m_toolboxName = name; }
    // Seconds since 1970, stored as 32 bits.
    [[nodiscard]] const std::int32_t& getModifiedTimeStamp() const { return m_modifiedTimeStamp; }
    void setModifiedTimeStamp(const std::int32_t& stamp) { m_modifiedTimeStamp = stamp; }
    // A copy of the item and its subtree that belongs to no document and takes no ids (what the
    // toolboxes keep).
    [[nodiscard]] static std::unique_ptr<ScriptItem> detachedCopy(const ScriptItem& item);
    [[nodiscard]] static std::unique_ptr<Custom> detachedCopy(const Custom& item);
    // The present time as a stamp.
    [[nodiscard]] static std::int32_t now();
    // The stamp of a new version of a tool stamped `previous`: the present time, but always later
    // than `previous`, so that two changes within one second still tell apart.
    [[nodiscard]] static std::int32_t nextStamp(std::int32_t previous);

    bool isActive() override { return true; }
    PlayStatus getStatus() override { return PLAY_STATUS_NONE; }
    // Brings the content up to date; the engine then plays the children.
    bool execute() override;

    // Takes the content of the tool it follows when the tool is newer; puts a copy of itself into
    // the tool toolbox when neither toolbox holds its tool. Nothing without toolboxes.
    void refreshFromToolbox();

    static log4cpp::Category& log;
    [[nodiscard]] static const PropertyTable<Custom>& propertyTable();

protected:
    void serializePayload(CXArchive& archive, unsigned version) override;

private:
    // Whether the content holds a custom item of this item's name or tool, at any depth.
    [[nodiscard]] bool containsItself(const ScriptItem& content) const;

    std::int32_t m_modifiedTimeStamp = 0;
    std::wstring m_toolboxName;
    std::wstring m_name;
};

} // namespace ostrel
