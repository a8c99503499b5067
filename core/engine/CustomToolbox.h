#pragma once
// What a custom item needs of the document's toolboxes: the tool it follows, and a place to put
// itself when its tool has gone. The program's document implements it (ScriptDocument::find); a
// document without toolboxes offers none, and its custom items then play their content as it is.

#include <memory>
#include <string_view>

namespace ostrel {

class Custom;

enum class ToolboxKind { Tool, Check };

class CustomToolbox {
public:
    virtual ~CustomToolbox() = default;
    // The tool of that name in the toolbox, or null; the toolbox keeps it.
    [[nodiscard]] virtual Custom* findToolInList(ToolboxKind kind, std::wstring_view name) = 0;
    // Adds the tool (replacing the one of the same name), time-stamped now; the toolboxes are
    // saved and every custom item of the script brought up to date.
    virtual void addTool(ToolboxKind kind, std::unique_ptr<Custom> tool) = 0;
};

} // namespace ostrel
