#pragma once
// What "Save as Tool" asks of the windows: the dialog that names the tool and its file, and the
// yes/no questions and messages around it. The algorithm (ItemHandler::saveAsTool) decides where
// the file goes and what happens to the script; the windows only ask. A program without windows
// has no host and saves no tools.

#include <optional>
#include <string>

namespace ostrel {

// Where the tool file goes; the numbers are the dialog's radio buttons.
enum class ToolLocation {
    ScriptFolder = 0, // beside the script, by its bare file name
    Toolbox = 1, // in the user's tools folder, by its bare file name
    Other = 2, // anywhere: the file name is a full path
};

struct SaveToolChoice {
    std::wstring toolName;
    std::wstring fileName;
    ToolLocation location = ToolLocation::ScriptFolder;
};

class SaveToolHost {
public:
    virtual ~SaveToolHost() = default;
    // Shows the dialog filled with `proposed`; the answer on OK, nothing on Cancel. Without a
    // saved script the dialog offers no script folder and starts in the toolbox.
    [[nodiscard]] virtual std::optional<SaveToolChoice> askSaveTool(const SaveToolChoice& proposed, bool scriptSaved)
        = 0;
    // A yes/no question; true on Yes.
    [[nodiscard]] virtual bool confirm(const std::wstring& question) = 0;
    // Why the command could not be carried out.
    virtual void showError(const std::wstring& message) = 0;
};

} // namespace ostrel
