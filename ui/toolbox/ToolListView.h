#pragma once
// One toolbox list ("Tools" or "Checks"): a row per entry of the catalog, dragged onto the script
// tree or added with a double-click (after the tree's current item, else into the current step),
// undoably. The Tools list follows the tools folder and the script's folder: a tool file saved or
// removed there shows at once. A damaged tool file is listed, marked, and says why when chosen.

#include "app/toolbox/ToolboxEntry.h"

#include <QFileSystemWatcher>
#include <QListWidget>
#include <QTimer>

#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

class QMimeData;

namespace ostrel {

class COstrelDoc;
class CScriptTreeView;
class ScriptItem;

class ToolListView : public QListWidget {
    Q_OBJECT
public:
    // Asks for the tool file that an "External Item" entry refers to; empty when cancelled.
    using FileChooser = std::function<std::filesystem::path()>;

    static constexpr const char* MIME_TYPE = "application/x-ostrel-toolbox-entry";
    static constexpr std::wstring_view DAMAGED_SUFFIX = L" (damaged)";
    static constexpr std::wstring_view LOAD_ERROR
        = L"An error occurred while loading an external tool from file:\r\n\r\n%s\r\n\r\nError:\r\n\r\n%s";
    static constexpr std::wstring_view NOT_A_TOOL
        = L"The file you have selected doesn't appear to contain a Ostrel Tool.\r\n\r\nPlease select another file.";

    ToolListView(ToolCategory category, COstrelDoc& document, CScriptTreeView& tree, QWidget* parent = nullptr);

    // Reads the entries again (built-in types, then the folders' tool files) and shows them.
    void populate();
    [[nodiscard]] const std::vector<ToolboxEntry>& entries() const { return m_entries; }
    // The row showing that entry, or -1.
    [[nodiscard]] int rowOf(std::wstring_view displayName) const;
    void setFileChooser(FileChooser chooser) { m_chooser = std::move(chooser); }
    [[nodiscard]] COstrelDoc& document() { return m_document; }

    // The new item the row's entry makes (for "External Item": of the chosen file); null when
    // none is made, after saying why.
    [[nodiscard]] std::unique_ptr<ScriptItem> createItem(int row);
    // Adds the row's item after the tree's current item (into the current step when there is
    // none), with one undo record. True when it was added.
    bool addToScript(int row);

    // The list whose drag this is and the row dragged; null when the data is not ours.
    [[nodiscard]] static ToolListView* fromMimeData(const QMimeData& data, int& row);

protected:
    [[nodiscard]] QMimeData* mimeData(const QList<QListWidgetItem*>& items) const override;
    [[nodiscard]] QStringList mimeTypes() const override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void watchFolders();
    void showRows();

    ToolCategory m_category;
    COstrelDoc& m_document;
    CScriptTreeView& m_tree;
    std::vector<ToolboxEntry> m_entries;
    QFileSystemWatcher m_watcher;
    QTimer m_repopulate;
    FileChooser m_chooser;
    std::filesystem::path m_scriptFolder;
};

} // namespace ostrel
