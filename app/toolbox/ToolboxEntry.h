#pragma once
// One row of the toolbox lists: a built-in item type, a check (an assertion holding one check), a
// tool file, a custom tool or a plug-in's script tool. A tool file is read once when the list is filled; one that
// cannot be read is still listed, marked damaged with the reason, so that one bad file never hides the others.

#include <filesystem>
#include <memory>
#include <string>

namespace ostrel {

class ScriptDocument;
class ScriptItem;

enum class ToolCategory { Tool, Check };

enum class ToolKind {
    BuiltIn, // an item of the type, with the user's saved defaults
    Check, // an Assertion holding one check of the type
    ToolFile, // a copy of the tool file's item, marked as coming from that file
    ExternalChooser, // the tester picks a tool file; the item refers to it by its full path
    CustomTool, // a copy of the custom tool of that toolbox name, looked up again each time
    ScriptTool, // a script host item running a plug-in's tool script
};

struct ToolboxEntry {
    ToolKind kind = ToolKind::BuiltIn;
    std::wstring typeName; // as in the tables ("Cookie Killer"); a tool file's display name
    std::wstring displayName; // the row's text
    std::string className; // the class made: the type name without spaces, or the check's class
    int image = 0; // index into the tree's item images
    std::filesystem::path path; // a tool file's full path; a script tool's image file
    std::wstring damage; // why a tool file could not be read; empty when it could
    std::shared_ptr<const ScriptItem> prototype; // a tool file's item, as read
    std::wstring toolName; // a custom tool's toolbox name
    ToolCategory toolbox = ToolCategory::Tool; // the toolbox holding a custom tool
    std::wstring scriptName; // a script tool's engine name: "<plug-in>.<tool>"
    std::wstring scriptText; // a script tool's script, as its plug-in's file held it

    [[nodiscard]] bool isDamaged() const { return !damage.empty(); }
};

} // namespace ostrel
