#pragma once
// Runs the tester's function body in the page and passes when it returns true: in the top
// document, in one named frame, or in every frame depth first until one does not return true.
// Browsers without scripts (the raw engine) fail it.

#include "core/engine/CheckItem.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace log4cpp {
class Category;
}

namespace ostrel {

class JScriptCheck : public CheckItem {
    OSTREL_DECLARE_SERIAL(JScriptCheck)
public:
    static constexpr std::int32_t FRAME_TOP = 0;
    static constexpr std::int32_t FRAME_SPECIFIC = 1;
    static constexpr std::int32_t FRAME_ALL = 2;
    static constexpr std::wstring_view NO_SCRIPTS
        = L"No available browser or incompatible browser for executing JScript.  Executing as raw thread?";
    static constexpr std::wstring_view NO_RESULT = L"Script returned no result or invalid result";
    static constexpr std::wstring_view RETURNED_FALSE = L"JScript returned false [ %s ]";
    static constexpr std::wstring_view INVALID_RESULT = L"JScript [ %s ] returned invalid result[ %s ]";
    static constexpr std::wstring_view NO_FRAME = L"Unable to find specified frame '%s'";
    static constexpr std::wstring_view TOP_FRAME = L"Top Frame";

    JScriptCheck();
    explicit JScriptCheck(ScriptDocument* document);
    ~JScriptCheck() override;

    [[nodiscard]] const std::wstring& getScript() const { return m_script; }
    void setScript(const std::wstring& script) { m_script = script; }
    [[nodiscard]] const std::int32_t& getFrameType() const { return m_frameType; }
    void setFrameType(const std::int32_t& type) { m_frameType = type; }
    [[nodiscard]] const std::wstring& getFrameName() const { return m_frameName; }
    void setFrameName(const std::wstring& name) { m_frameName = name; }

    // Throws GenericException when the context targets no browser.
    [[nodiscard]] std::unique_ptr<CheckResult> check(Playable* context) override;
    // The script's first line, cut to 17 characters and "..." when longer than 20.
    [[nodiscard]] static std::wstring labelOf(const std::wstring& script);

    static log4cpp::Category& log;

    // The script and where it runs, in stored order.
    [[nodiscard]] static const PropertyTable<JScriptCheck>& propertyTable();

protected:
    void serializePayload(CXArchive& archive, unsigned version) override;

private:
    std::wstring m_frameName;
    std::int32_t m_frameType = FRAME_TOP;
    std::wstring m_script;
};

} // namespace ostrel
