#pragma once
// What the script tree view decides, without a widget: which nodes exist after each views update,
// the multi-selection of siblings beside the control's own selection, copy, cut, paste and delete
// with their undo records, where a drop may land and what a drag leaves behind, and which handler
// a command goes to. The program's tree view forwards its events here; tests drive it over a
// MemoryTreeCtrl. Runs on the thread that owns the document.

#include "app/tree/ItemHandler.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace log4cpp {
class Category;
}

namespace ostrel {

class HandlerFactory;
class HandlerFactoryOwner;
class Persistent;
class Undo;

class ScriptTreeEditor {
public:
    enum class DropEffect { Copy, Move };
    // How a drag that started in this tree ended.
    enum class DragResult { None, Copy, Move };
    // Where a drop may go: nowhere, before the node, or after or into it (or into the current
    // step on empty space).
    enum DropType : int { NO_DROP = 0, DROP_BEFORE = 1, DROP_AFTER = 2 };
    // What the view does after a views update besides redrawing.
    struct HintResult {
        bool refreshed = false;
        bool refreshDeferred = false; // the general refresh is the caller's to run (refresh())
        TreeNode reveal = nullptr; // scroll to and expand (an item was added under it)
    };
    // Whether a views update runs the general refresh itself or leaves it to the caller, who
    // may gather many updates (a play announces every item) into one refresh.
    enum class GeneralRefresh { Now, Deferred };

    // All must outlive the editor. `owner` is the document seen as the owner of its factory.
    ScriptTreeEditor(ScriptDocument& document, HandlerFactoryOwner& owner, TreeCtrl& ctrl, HandlerHost& host);
    ScriptTreeEditor(const ScriptTreeEditor&) = delete;
    ScriptTreeEditor& operator=(const ScriptTreeEditor&) = delete;
    ~ScriptTreeEditor();

    // --- nodes ---
    // A new factory for the document, every node made anew.
    void rebuild();
    // The general refresh: nodes reconciled with the script.
    void refresh();
    // The nodes of these items and of their ancestors redrawn (text, image, overlay), without
    // reconciling children: what a play changes between two items costs no walk of the tree.
    void refreshPaths(const std::vector<long>& ids);
    // The reaction to a views update; ignored while a drag from this tree runs.
    HintResult onViewHint(long hint, Persistent* object, GeneralRefresh mode = GeneralRefresh::Now);
    [[nodiscard]] HandlerFactory* getFactory() const;
    [[nodiscard]] ItemHandler* getHandlerAt(TreeNode node) const;
    [[nodiscard]] ItemHandler* getSelectedHandler() const;
    [[nodiscard]] bool isRefreshing() const { return m_refreshing; }
    // The node was expanded or collapsed by the user: items that keep it save "1" or "2".
    void onExpanded(TreeNode node, bool expanded);
    // The node opens: the nodes of its children are made when the tree left them for later.
    void showChildren(TreeNode node);
    // Selects the item's node, made first when needed; false when the item has none.
    bool selectItem(long id);

    // --- the multi-selection (ids of siblings, in sibling order) ---
    [[nodiscard]] const std::vector<long>& getMultiSelection() const { return m_multiSelection; }
    void toggleMultiSelect(ItemHandler& handler);
    void clearMultiSelect();
    // Shift+click: the siblings from the selected node to the clicked one; false when refused.
    bool selectRange(TreeNode clicked);
    // Shift+Down (+1) and Shift+Up (-1): grows or shrinks the multi-selection by one sibling.
    void extendSelection(int direction);
    // The control's selection moved from `previous` to `current`.
    void onSelectionChanged(TreeNode previous, TreeNode current);

    // --- editing; each change pushes one undo record (or a chained pair) ---
    [[nodiscard]] std::optional<ScriptItemData> copy();
    std::optional<ScriptItemData> cut();
    bool paste(const std::vector<std::uint8_t>& bytes);
    // The Delete key and the popup menu's Delete: the selected item with the multi-selection.
    bool deleteSelection();

    // --- commands ---
    // The handler the command goes to: the popup node's, else the selected node's (null: none).
    [[nodiscard]] ItemHandler* getCommandHandler(TreeNode popupNode) const;
    // The shared command table, then the handler's own; false when nobody took the command.
    bool runCommand(unsigned command, TreeNode popupNode);

    // --- drag and drop ---
    // Starts a drag of the node (with the multi-selection); nothing for a node without handler.
    std::optional<ScriptItemData> beginDrag(TreeNode node);
    [[nodiscard]] bool isDragging() const { return m_draggedId != 0; }
    [[nodiscard]] int getDropType(ScriptItem& item, DropEffect effect, TreeNode node, DropPosition position);
    // The drop check for the item being dragged from this tree; NO_DROP when none is.
    [[nodiscard]] int canDropDraggedItem(DropEffect effect, TreeNode node, DropPosition position);
    // Places the payload at the node; false when refused (nothing changes then).
    bool drop(const std::vector<std::uint8_t>& bytes, DropEffect effect, TreeNode node, DropPosition position);
    // After a drag that started here: a move removes the originals, undoable with the drop.
    void finishDrag(DragResult result);
    // A new item from the toolbox, dropped at the node (on empty space: into the recording
    // step). A missing item is reported; a refused place beeps and destroys the item. The
    // placed item opens its properties (not a tool reference), and one Undo removes it again.
    // Gives the item placed, or null.
    ScriptItem* dropToolboxItem(std::unique_ptr<ScriptItem> item, TreeNode node, DropPosition position);
    static constexpr std::wstring_view TOOLBOX_ITEM_MISSING
        = L"The Toolbox Item you have dropped could not be located.   The item may have been deleted from your "
          L"Toolbox.  Please restart Ostrel!";
    // The item a toolbox entry of that class makes (null for an unknown or non-item class).
    [[nodiscard]] std::unique_ptr<ScriptItem> createToolboxItem(std::string_view className) const;

    static log4cpp::Category& log;

private:
    [[nodiscard]] ScriptItem* findItem(long id) const;
    [[nodiscard]] ScriptItem* itemOf(TreeNode node) const;
    // The item may stand under the parent: both the item's handler and the parent's agree.
    [[nodiscard]] bool mayStandUnder(ItemHandler& itemHandler, ScriptItem& item, ScriptItem* parent);
    void pushUndo(ScriptItem* item);
    // Deletes the items (those still shown) without undo.
    void removeItems(const std::vector<long>& ids);
    [[nodiscard]] std::vector<long> rememberNeighbours() const;
    // Removes the selected item and the multi-selection under one undo record: of their parent
    // when asked or when several go, else of the item alone.
    bool removeSelection(bool recordParent);
    void restoreSelection(const std::vector<long>& neighbours);
    // Sibling position of the item with that id, for keeping the multi-selection in order.
    [[nodiscard]] std::ptrdiff_t siblingIndex(long id) const;

    ScriptDocument& m_document;
    HandlerFactoryOwner& m_owner;
    TreeCtrl& m_ctrl;
    HandlerHost& m_host;
    std::vector<long> m_multiSelection;
    bool m_refreshing = false;
    long m_draggedId = 0;
    std::vector<long> m_draggedSelection;
    std::shared_ptr<Undo> m_lastDropUndo;
};

} // namespace ostrel
