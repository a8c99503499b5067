#pragma once
// Runs a piece of JScript in the page under test: in the top document of the item's target
// browser or in a named child frame of it. The script is held in the item or read anew from a
// UTF-8 file at every play. A failing script never stops play: it is logged and counted as a
// failed play of the item, which finishes at once either way.

#include "core/engine/Playable.h"

#include <cstdint>
#include <string>

namespace log4cpp {
class Category;
}

namespace ostrel {

class Execute : public Playable {
    OSTREL_DECLARE_SERIAL(Execute)
public:
    static constexpr std::uint32_t SCHEMA = 4;
    // Runs the item's own script text.
    static constexpr std::int32_t SOURCE_TYPE_INLINE = 0;
    // Runs the contents of the file named by sourceFile.
    static constexpr std::int32_t SOURCE_TYPE_FILE = 1;
    // All bits set: the item has no image of its own and its node shows the usual one.
    static constexpr std::uint32_t NO_IMAGE = 0xFFFFFFFFu;
    static constexpr std::wstring_view DEFAULT_NAME = L"New JScript";

    Execute();
    // An item made by the program: no name yet, and the image its node shows (NO_IMAGE for none).
    Execute(ScriptDocument* document, std::uint32_t imageId);
    ~Execute() override;

    [[nodiscard]] const std::wstring& getName() const { return m_name; }
    void setName(const std::wstring& name) { m_name = name; }
    [[nodiscard]] const std::wstring& getScript() const { return m_script; }
    void setScript(const std::wstring& script) { m_script = script; }
    [[nodiscard]] const std::wstring& getFrameName() const { return m_frameName; }
    void setFrameName(const std::wstring& frameName) { m_frameName = frameName; }
    [[nodiscard]] const std::wstring& getSourceFile() const { return m_sourceFile; }
    void setSourceFile(const std::wstring& sourceFile) { m_sourceFile = sourceFile; }
    [[nodiscard]] std::int32_t getSourceType() const { return m_sourceType; }
    void setSourceType(std::int32_t sourceType) { m_sourceType = sourceType; }
    [[nodiscard]] bool getAllowPluginAccess() const { return m_allowPluginAccess; }
    void setAllowPluginAccess(bool allow) { m_allowPluginAccess = allow; }
    [[nodiscard]] std::uint32_t getImageId() const { return m_imageId; }

    bool isActive() override { return true; }
    PlayStatus getStatus() override { return PLAY_STATUS_NONE; }
    // Runs the script; always finishes at once. A GenericException on the way (unreadable file,
    // no browser, unreachable page) is logged and counted as a failed play, not thrown.
    bool execute() override;
    // The text to run: the script itself, or the file's contents decoded from UTF-8. Throws
    // GenericException when the file cannot be read or the source type is unknown.
    [[nodiscard]] std::wstring resolveScriptContents();

    [[nodiscard]] static const PropertyTable<Execute>& propertyTable();

    static log4cpp::Category& log;

protected:
    void serializePayload(CXArchive& archive, unsigned version) override;

private:
    void run();
    void serializeImageAndAccess(CXArchive& archive, const ArchivedFormat& archived);
    void serializeSourceType(CXArchive& archive, const ArchivedFormat& archived);

    std::wstring m_script;
    std::wstring m_name { DEFAULT_NAME };
    std::uint32_t m_imageId = NO_IMAGE;
    bool m_allowPluginAccess = false;
    std::wstring m_frameName;
    std::wstring m_sourceFile;
    std::int32_t m_sourceType = SOURCE_TYPE_INLINE;
};

} // namespace ostrel
