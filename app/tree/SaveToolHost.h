#pragma once
// What saving items to files asks of the windows: the dialog that names a tool and its file, the
// name of a template, the yes/no questions and messages around them, and a new program window on
// a saved template. The algorithms (ItemHandler::saveAsTool, the test's template commands) decide
// where the file goes and what happens to the script; the windows only ask. A program without
// windows has no host and saves no tools or templates.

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
    // Asks for a file name, filled with `proposed`; the answer on OK, nothing on Cancel.
    [[nodiscard]] virtual std::optional<std::wstring> askFileName(
        const std::wstring& caption, const std::wstring& proposed)
        = 0;
    // The save-file dialog of a template: starts in `folder` with `proposed` as the file name,
    // lists template files, adds ".oxt" to a name without extension and asks before a file is
    // replaced. The chosen full path on OK, nothing on Cancel.
    [[nodiscard]] virtual std::optional<std::wstring> askTemplateFile(
        const std::wstring& folder, const std::wstring& proposed)
        = 0;
    // Opens the file as a document in a new window of the program; false when none could be
    // started (the host has told the user why).
    virtual bool openInNewWindow(const std::wstring& path) = 0;
    // A yes/no question; true on Yes.
    [[nodiscard]] virtual bool confirm(const std::wstring& question) = 0;
    // Why the command could not be carried out.
    virtual void showError(const std::wstring& message) = 0;
};

} // namespace ostrel
