#pragma once
// What the toolbox lists offer: the built-in item types and checks in their fixed order, and the
// tool files of a folder. Types whose class this program does not have are left out. Reading a
// tool file that fails marks its entry damaged and goes on with the next file.

#include "app/toolbox/ToolboxEntry.h"

#include <filesystem>
#include <memory>
#include <vector>

namespace log4cpp {
class Category;
}

namespace ostrel {

class ScriptDocument;
class ScriptItem;

class ToolboxCatalog {
public:
    // The built-in types of the Tools list (the fixed ones in their order, then the rows item
    // classes describe beside them, by their text), then the tool files of the tools folder and of
    // the script's folder (none when `scriptFolder` is empty or is the tools folder itself).
    [[nodiscard]] static std::vector<ToolboxEntry> tools(
        const std::filesystem::path& toolsFolder, const std::filesystem::path& scriptFolder);
    // The seven checks (those this program has), each making an Assertion holding the check.
    [[nodiscard]] static std::vector<ToolboxEntry> checks();
    // The entry of a custom tool of the toolbox; the tool is looked up by name whenever it is used.
    [[nodiscard]] static ToolboxEntry customTool(ToolCategory toolbox, const std::wstring& toolName);
    // The entry of a plug-in's script tool: it makes script host items of that engine name
    // holding the tool's script.
    [[nodiscard]] static ToolboxEntry scriptTool(const std::wstring& scriptName, const std::wstring& displayName,
        const std::filesystem::path& image, const std::wstring& scriptText);
    // One entry per "*.oxt" file of the folder (any case), in name order; template files (not a
    // tool) are left out; files that cannot be read are listed as damaged.
    static void loadToolFiles(const std::filesystem::path& folder, std::vector<ToolboxEntry>& entries);

    // The new item an entry makes for the document: null for a damaged entry, an unknown class or
    // the chooser entry (the caller reads the file the tester picks with readExternalTool).
    [[nodiscard]] static std::unique_ptr<ScriptItem> createItem(const ToolboxEntry& entry, ScriptDocument& document);
    // The item of the tool file the tester picked for "External Item": it refers to the file by
    // the full path. Throws InvalidToolTypeError for a file that holds no tool, and the reader's
    // errors for one that cannot be read.
    [[nodiscard]] static std::unique_ptr<ScriptItem> readExternalTool(
        const std::filesystem::path& path, ScriptDocument& document);

    static log4cpp::Category& log;
};

} // namespace ostrel
