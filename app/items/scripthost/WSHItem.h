#pragma once
// A playable item whose behaviour is a hosted JavaScript: its source is stored in the item (and
// so in the script the user opened) and runs in the document's script site of the item's engine
// name. Playing calls the script's execute(); the item is done when that answers "true" through
// ostrel.result. While play stays within the item's scope the script's tick() runs on every
// engine tick. A global scriptTreeLabel becomes the node's label. Errors of the script become
// playback warnings of the item naming the line (and a message box in the window).

#include "core/engine/Playable.h"

#include <boost/signals2/connection.hpp>

#include <string>
#include <string_view>

namespace log4cpp {
class Category;
}

namespace ostrel {

namespace scripthost {
struct RunLimit;
}
class ScriptSite;

class WSHItem : public Playable {
    OSTREL_DECLARE_SERIAL(WSHItem)
public:
    static constexpr std::wstring_view GLUE = L"if(typeof execute != 'undefined') { \r\nvar cont = execute();\r\n  "
                                              L"ostrel.result('WSHItem',0, ''+cont);\r\n}";
    static constexpr std::wstring_view EXECUTE_FAILED = L"Tool %s (id=%d) failed while executing with error: %s";
    static constexpr std::wstring_view NO_RESULT
        = L"Failed to retrieve result from script host %s for continuation.  Continuing.";
    // A script still running when the item's time-out came: it is stopped, and the time-out's
    // rules end the item.
    static constexpr std::wstring_view SCRIPT_TIMED_OUT
        = L"Tool %s (id=%d) was stopped: its script ran past the item's time-out of %d s";

    // A script's error as the window shows it in a message box.
    static constexpr std::wstring_view SCRIPT_ERROR_TEXT = L"Script error in script host %s:\r\n\r\n%s";

    WSHItem();
    WSHItem(ScriptDocument* document, const std::wstring& scriptEngineName);
    ~WSHItem() override;

    [[nodiscard]] const std::wstring& getScriptEngineName() const { return m_scriptEngineName; }
    void setScriptEngineName(const std::wstring& name) { m_scriptEngineName = name; }
    [[nodiscard]] const std::wstring& getScriptText() const { return m_scriptText; }
    void setScriptText(const std::wstring& text) { m_scriptText = text; }
    // The script's scriptTreeLabel, read until one read succeeds (and again after each play);
    // asking never runs the script.
    [[nodiscard]] const std::wstring& getLabel();

    bool isActive() override { return true; }
    PlayStatus getStatus() override { return PLAY_STATUS_NONE; }
    bool execute() override;
    void tick() override;
    // Calls the script's tick(); false when it has none (or no site).
    bool sendTick();

    static log4cpp::Category& log;

    // The engine name and the source, in stored order.
    [[nodiscard]] static const PropertyTable<WSHItem>& propertyTable();

protected:
    void serializePayload(CXArchive& archive, unsigned version) override;

private:
    // The site with this item's source loaded. Throws GenericException when the document keeps
    // no sites or the source fails.
    [[nodiscard]] std::shared_ptr<ScriptSite> site();
    void readLabel(ScriptSite& site);
    // The error in a message box, where the document's host shows script errors and play is not
    // silent (unattended runs keep the playback warning only).
    void showScriptError(const std::wstring& message) const;
    // Whether play is at this item and waits on it (execute answered false).
    [[nodiscard]] bool isExecuting() const;
    // What ends a script of this item early: a Stop of the document's play, and while the item
    // executes, its time-out when it has one.
    [[nodiscard]] scripthost::RunLimit runLimit() const;

    std::wstring m_scriptEngineName;
    std::wstring m_scriptText;
    std::wstring m_label;
    bool m_labelLoaded = false;
    bool m_executing = false; // execute answered false: play waits on the item
    boost::signals2::scoped_connection m_tickConnection;
};

} // namespace ostrel
