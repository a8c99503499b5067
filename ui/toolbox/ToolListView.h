#pragma once
// One toolbox list ("Tools" or "Checks"): a row per entry of the catalog with its item's image,
// dragged onto the script tree or added with a double-click (after the tree's current item, else
// into the current step), undoably. The Tools list follows the tools folder and the script's folder: a tool file saved
// or removed there shows at once. A damaged tool file is listed, marked, and says why when chosen.

#include "app/toolbox/ToolboxEntry.h"
#include "ui/toolkit/TreeIcons.h"

#include <boost/signals2/connection.hpp>

#include <QFileSystemWatcher>
#include <QListWidget>
#include <QTimer>

#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

class QMimeData;
class QMenu;

namespace ostrel {

class DocumentToolboxes;
class ScriptDocument;
class CResizablePropertySheet;
class CScriptTreeView;
class ScriptItem;

class ToolListView : public QListWidget {
    Q_OBJECT
public:
    // Runs a property sheet modally and gives QDialog's result (tests answer it themselves).
    using SheetRunner = std::function<int(CResizablePropertySheet&)>;
    // Opens a tool file for editing.
    using FileOpener = std::function<void(const std::filesystem::path&)>;

    // The popup menu's commands.
    static constexpr unsigned COMMAND_ADD_TO_SCRIPT = 32859;
    static constexpr unsigned COMMAND_DELETE = 32816;
    static constexpr unsigned COMMAND_PROPERTIES = 32786;
    static constexpr unsigned COMMAND_EDIT = 165;
    static constexpr std::wstring_view ITEM_PROPERTIES = L"Item Properties";
    static constexpr std::wstring_view REPLACE_QUESTION
        = L"There is already an item in your Toolbox with the name you have chosen.\r\n\r\nIf you proceed the new "
          L"item will replace the existing one.   Do you want to continue?";
    static constexpr std::wstring_view DELETE_QUESTION
        = L"Are you sure you want to delete this item from your Toolbox?";
    static constexpr std::wstring_view DELETE_FAILED
        = L"An error occurred while deleting the source for this item.\r\n\r\nPlease check that the file is not "
          L"locked and that you have permissions to delete it.\r\n\r\nMore information can be found in the log file.";
    static constexpr std::wstring_view DEFAULTS_SAVE_FAILED
        = L"An error occurred while attempting to save defaults for your tool:\r\n\r\n  ";

    static constexpr const char* MIME_TYPE = "application/x-ostrel-toolbox-entry";
    static constexpr std::wstring_view DAMAGED_SUFFIX = L" (damaged)";
    static constexpr std::wstring_view LOAD_ERROR
        = L"An error occurred while loading an external tool from file:\r\n\r\n%s\r\n\r\nError:\r\n\r\n%s";
    static constexpr std::wstring_view NOT_A_TOOL
        = L"The file you have selected doesn't appear to contain a Ostrel Tool.\r\n\r\nPlease select another file.";

    ToolListView(ToolCategory category, ScriptDocument& document, DocumentToolboxes& toolboxes, CScriptTreeView& tree,
        QWidget* parent = nullptr);

    // Reads the entries again (built-in types, the folders' tool files, the custom tools, then the
    // plug-ins' script tools) and shows them.
    void populate();
    // A plug-in's script tool: listed from now on, after every other entry, with the image of the
    // file as its icon. False, after logging why, when the image cannot be read.
    bool addScriptTool(const std::wstring& scriptName, const std::wstring& displayName,
        const std::filesystem::path& image, const std::wstring& scriptText);
    [[nodiscard]] const std::vector<ToolboxEntry>& entries() const { return m_entries; }
    // The row showing that entry, or -1.
    [[nodiscard]] int rowOf(std::wstring_view displayName) const;
    [[nodiscard]] ScriptDocument& document() { return m_document; }

    // The new item the row's entry makes (for "External Item": of the chosen file); null when
    // none is made, after saying why.
    [[nodiscard]] std::unique_ptr<ScriptItem> createItem(int row);
    // Adds the row's item after the tree's current item (into the current step when there is
    // none), with one undo record. True when it was added.
    bool addToScript(int row);

    // Makes a custom tool of the item (named in a sheet; replacing a tool of the same name only
    // after the tester agrees) and keeps it in this list's toolbox. True when the toolbox changed.
    bool addCustomTool(std::unique_ptr<ScriptItem> item);
    // The popup menu of the row (null outside the rows) and what its commands do.
    [[nodiscard]] std::unique_ptr<QMenu> createPopupMenu(int row);
    void onMenuCommand(int row, unsigned command);
    void setSheetRunner(SheetRunner runner) { m_sheetRunner = std::move(runner); }
    void setFileOpener(FileOpener opener) { m_fileOpener = std::move(opener); }

    // The list whose drag this is and the row dragged; null when the data is not ours.
    [[nodiscard]] static ToolListView* fromMimeData(const QMimeData& data, int& row);

protected:
    [[nodiscard]] QMimeData* mimeData(const QList<QListWidgetItem*>& items) const override;
    [[nodiscard]] QStringList mimeTypes() const override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void watchFolders();
    // The rows' images: a tool file's is its item's, a plug-in tool's its picture.
    void setImages();
    void showRows();
    void addCustomEntries();
    void deleteEntry(int row);
    void showEntryProperties(int row);
    void editDefaults(const ToolboxEntry& entry);
    [[nodiscard]] int runSheet(CResizablePropertySheet& sheet);

    ToolCategory m_category;
    ScriptDocument& m_document;
    DocumentToolboxes& m_toolboxes;
    CScriptTreeView& m_tree;
    std::vector<ToolboxEntry> m_entries;
    std::vector<ToolboxEntry> m_scriptTools;
    TreeIcons m_icons;
    QFileSystemWatcher m_watcher;
    QTimer m_repopulate;
    std::filesystem::path m_scriptFolder;
    SheetRunner m_sheetRunner;
    FileOpener m_fileOpener;
    boost::signals2::scoped_connection m_toolboxChanged;
};

} // namespace ostrel
