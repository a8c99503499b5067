#pragma once
// The behaviour of one node of the script tree, attached to one script item: the node's text,
// image, overlay and colour, the nodes of the item's children and how they follow changes of the
// item. An item type whose node only shows the item describes the node beside its class
// (OSTREL_DESCRIBE_NODE, made into a DescribedItemHandler); one whose node decides something at
// run time has a handler class derived from this one, declares its node in a Description (menu,
// page, images, Play, keys), overrides what it decides at run time and inherits the rest.
// Handlers are plain objects over the TreeCtrl interface, so windowless trees (background
// sessions, ostrun) use them too; they run on the thread that owns the document.
//
// Ownership: the HandlerFactory owns every handler mapped to a node; a handler made only to ask
// it something belongs to whoever made it.

#include "app/tree/HandlerHost.h"
#include "app/tree/ItemHandlerDescription.h"
#include "app/tree/PropertySheetHost.h"
#include "app/tree/ItemMenus.h"
#include "app/tree/ScriptItemData.h"
#include "app/tree/TreeCtrl.h"
#include "core/model/ItemChangeNotifier.h"

#include <boost/signals2/connection.hpp>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace log4cpp {
class Category;
}

namespace ostrel {

class CGraph;
class CGraphSeries;
class HandlerFactory;
class Playable;
class PlayDocument;
class ScriptDocument;
class ScriptEngine;
class ScriptItem;
class Step;

// Where dropped items go relative to the node under the point: before it (the upper half of the
// node) or after or into it (the lower half).
enum class DropPosition { Before, After };
// Items on their way into the script; whatever a placement does not take is destroyed with it.
using ItemList = std::vector<std::unique_ptr<ScriptItem>>;

class ItemHandler {
public:
    using Description = ItemHandlerDescription;
    using PlayCommand = ItemHandlerDescription::PlayCommand;
    // Node colours of marked and disabled items, and of items being recorded.
    static constexpr Colour GREY = rgb(100, 100, 100);
    static constexpr Colour RECORDING_RED = rgb(195, 40, 40);
    // Overlay numbers: a reference to a tool file, warnings, failures.
    static constexpr int OVERLAY_NONE = 0;
    static constexpr int OVERLAY_EXTERNAL = 1;
    static constexpr int OVERLAY_WARNINGS = 2;
    static constexpr int OVERLAY_FAILED = 4;
    static constexpr int NO_IMAGE = Description::NO_IMAGE;
    static constexpr int PLAYING_IMAGE = Description::PLAYING_IMAGE;
    static constexpr int PLACEHOLDER_IMAGE = 40;
    // Popup commands several handlers share.
    static constexpr unsigned COMMAND_PLAY = 32817;
    // View hints the handlers send: a plain refresh, one item changed.
    static constexpr long HINT_REFRESH = 0;
    static constexpr long HINT_ITEM_CHANGED = 30;
    static constexpr long HINT_ITEM_ADDED = 4;
    enum class WithUndo { No, Yes };
    static constexpr long HINT_PLAY_POSITION = 5;
    static constexpr long HINT_CHILDREN_SHOWN = 9;
    // True in a handler class whose createTreeItem always makes one node for the item through
    // insertTreeItem, with the children of an item without an external source left pending like
    // the default one does (a lazy control then makes the node first and the handler when the
    // node is first asked about: HandlerFactory::createTreeItem).
    static constexpr bool NODE_ON_DEMAND = false;

    // Listens to the item's changes at its document; the item must outlive the handler or end the
    // registration by dying first (it is scoped to this handler). The description is the handler
    // class's DESCRIPTION (copied; its keys must have static storage).
    ItemHandler(HandlerFactory& factory, ScriptItem& item, const Description& description);
    ItemHandler(const ItemHandler&) = delete;
    ItemHandler& operator=(const ItemHandler&) = delete;
    virtual ~ItemHandler();

    [[nodiscard]] long getItemId() const { return m_itemId; }
    [[nodiscard]] ScriptItem& getItem() const { return *m_item; }
    [[nodiscard]] HandlerFactory& getFactory() const { return *m_factory; }
    [[nodiscard]] const Description& getDescription() const { return m_description; }
    [[nodiscard]] bool getChildrenShown() const { return m_childrenShown; }
    void setChildrenShown(bool shown) { m_childrenShown = shown; }

    // --- the handler protocol ---
    virtual void onItemSignal(long id);
    // The description's image.
    [[nodiscard]] virtual int getImageIndex();
    // The class name of the handler, for log messages.
    [[nodiscard]] virtual std::wstring getTypeName() const;
    [[nodiscard]] virtual const std::wstring& getLabel();
    // The label (the item's class name when empty), after "[name] " for a named playable item.
    [[nodiscard]] virtual std::wstring getDisplayText();
    virtual void updateImage(TreeCtrl& ctrl, TreeNode node);
    virtual void refresh(TreeCtrl& ctrl, bool withChildren);
    virtual void refreshAll(TreeCtrl& ctrl);
    // Creates the node after `after` (TreeCtrl::last() appends) and the nodes of the children.
    virtual void createTreeItem(TreeCtrl& ctrl, TreeNode parent, TreeNode after);
    // The resource id of the node's popup menu; 0: none. The description's menu.
    [[nodiscard]] virtual unsigned getMenuId();
    [[nodiscard]] virtual Colour getTextColor();
    // A popup command no command table took; true when handled. Here only Play, as the
    // description says.
    virtual bool onCommand(unsigned command);
    // Removes the item from the script and destroys it with its node; with undo, pushes a
    // RestoreUndo of it. False when the item is no longer in the script. This handler may be
    // destroyed by the call.
    virtual bool deleteItem(TreeCtrl& ctrl, bool withUndo);
    [[nodiscard]] virtual ScriptItem* getDropParent(ScriptItem* dropped);
    virtual void onItemModified(long id);
    virtual void updateLabel();
    [[nodiscard]] virtual std::wstring getGraphLegend();
    [[nodiscard]] virtual bool acceptsChild(ScriptItem* child);
    [[nodiscard]] virtual bool acceptsParent(ScriptItem* parent);
    virtual void onSelect(bool selected);
    // A key typed on the node: the command the description binds it to, through onCommand.
    virtual void onChar(wchar_t character);
    virtual void afterDrop();
    // The item was just added from the toolbox: its sheet opens, unless it stands for a tool
    // file (whose item has no values of its own to set).
    virtual void onInserted();
    // The description's playing image.
    [[nodiscard]] virtual int getPlayingImageIndex();
    [[nodiscard]] virtual TreeNode getChildParentTreeItem(ScriptItem* child, TreeNode node);
    virtual void addChildren(ScriptItem* item, TreeCtrl& ctrl, TreeNode parent);
    // Brings the child nodes of `node` (this handler's node when null) in step with the children.
    virtual void syncChildren(ScriptItem* item, TreeCtrl& ctrl, TreeNode node);
    // Makes the child nodes that a lazy control left for later (TreeCtrl::isLazy); false when
    // none were pending.
    bool showPendingChildren(TreeCtrl& ctrl);
    virtual void updateOverlay(TreeNode node);
    // The address that relative links of the pages recorded under this item resolve against (a
    // request's URL); nothing for items that fetch no page.
    [[nodiscard]] virtual std::optional<std::wstring> getResponseBaseUrl() { return std::nullopt; }
    // The address whose local file is the item's source (a request's URL, variables expanded);
    // nothing for items that fetch no page.
    [[nodiscard]] virtual std::optional<std::wstring> getSourceUrl() { return std::nullopt; }

    // --- property sheets (ItemHandlerSheets.cpp) ---
    // Shows the sheet of the target, through a handler made for it and destroyed at the end, or
    // of this handler's item when the target is null: the own page, then for a playable item the
    // Playing and Documentation pages. With undo, a snapshot taken before is pushed only on OK.
    // True on OK; false on Cancel, for a vanished item, without a page or without windows.
    virtual bool showProperties(ScriptItem* target, WithUndo withUndo);
    // A sheet titled `caption` holding only this handler's own page for `item` (which no undo
    // record follows): true on OK, false on Cancel, none without windows or without a page.
    [[nodiscard]] std::optional<bool> showOwnPageAlone(ScriptItem& item, const std::wstring& caption);
    // The sheet with the Documentation page alone; false (and a warning) for an item that is not
    // playable, else true however the sheet ended.
    virtual bool editDocumentation(WithUndo withUndo);
    // The template id of the item's own page; 0: the item has no sheet. The description's page.
    [[nodiscard]] virtual int createPropertiesPage();
    // Last changes to the sheet before it is shown (which page opens first, where the focus goes).
    virtual void prepareSheet(SheetRequest& request);
    // --- commands, clipboard and placing (ItemCommands.cpp) ---
    // The commands every handler shares (expand, enable or disable, clear responses, play
    // position, break point, record here); true when it took the command. The tree offers a
    // command here first, then to onCommand.
    virtual bool handleCommand(unsigned command);
    // The node's popup menu: the handler's menu with the shared entries appended; nothing when
    // the handler has no menu. A collapsed tool reference gets its short menu alone.
    [[nodiscard]] virtual std::optional<MenuEntries> createPopupMenu(const std::vector<long>& multiSelection);
    // Clipboard and drag data of the item and the tree's multi-selection (siblings of the item),
    // written in their order among the siblings. Nothing when the item left the script.
    [[nodiscard]] virtual std::optional<ScriptItemData> createDataSource(const std::vector<long>& multiSelection);
    // Places dropped items at this node: before it, after it, or into it when they may not stand
    // beside it. Gives the items placed, in list order; the rest are destroyed.
    virtual std::vector<ScriptItem*> dropItems(TreeCtrl& ctrl, ItemList items, DropPosition position);
    // Pasted items go directly after the item (containers take them in), in list order.
    virtual std::vector<ScriptItem*> pasteItems(ItemList items);
    // --- Save as Tool (SaveAsTool.cpp) ---
    // Asks for the tool's name and file, writes the item there as a tool file and, when the user
    // wants it, puts a reference to the file in the item's place (undoable). False when nothing
    // was written (no windows, Cancel, a refused name or a failed write). This handler may be
    // destroyed by the call.
    bool saveAsTool();

    // --- the response-time graph (ItemGraph.cpp) ---
    // The graph the Graph pane shows for the item, made on first request and kept until
    // releaseGraph: inside a thread item the one that item's handler draws from its history,
    // else the response times of the marked items followed by this one. Null for an item that is
    // not playable.
    [[nodiscard]] virtual std::shared_ptr<CGraph> getGraph();
    // Drops the kept graph, so that the next getGraph builds it from the results as they are now.
    void releaseGraph() { m_graph.reset(); }
    // The graph a handler of a container draws for an item of its subtree; null when the
    // container has no graph of its own for its items (the item then draws its responses).
    [[nodiscard]] virtual std::shared_ptr<CGraph> createDescendantGraph(long /*itemId*/) { return nullptr; }
    // Adds the times of the responses under the item as data set `dataSet`, sample n in series n
    // (appended when missing), and raises `maximum` to the longest time.
    virtual void fillResponseSeries(int dataSet, std::vector<std::unique_ptr<CGraphSeries>>& series, int& maximum);
    // An empty "Response Times" chart: its titles, colours and a scale of 0 to 5000 ms.
    [[nodiscard]] static std::shared_ptr<CGraph> createGraph();
    // The chart of the responses of the items with those ids (ids without a handler are left
    // out), one data set per item, its scale fitted to the longest time.
    [[nodiscard]] std::shared_ptr<CGraph> buildGraph(const std::vector<long>& ids);

    // --- helpers ---
    // Inserts and maps a node for this handler.
    TreeNode insertTreeItem(TreeCtrl& ctrl, const std::wstring& text, int image, TreeNode parent, TreeNode after);
    void setImage(TreeCtrl& ctrl, TreeNode node, int image);
    void expandTreeItem();
    // The item leaves the script (see deleteItem, step 3); false when it was not there.
    bool removeFromScript(TreeCtrl& ctrl);
    // This handler's node, or null.
    [[nodiscard]] TreeNode getTreeItem() const;

    static log4cpp::Category& log;

protected:
    // Takes the handler's item out of the script and unmaps its subtree, which may destroy the
    // handler; gives the item (null when it was not in the script).
    static std::unique_ptr<ScriptItem> takeFromScript(ItemHandler& handler);
    // The reconciliation of syncChildren under `node` (null: the top level of the tree).
    void reconcileChildren(ScriptItem& item, TreeCtrl& ctrl, TreeNode node);
    // The nodes of the item's children under `parent` wait until it opens: a lazy control and a
    // collapsed node (the top level is always made).
    [[nodiscard]] bool deferChildren(const ScriptItem& item, const TreeCtrl& ctrl, TreeNode parent) const;
    [[nodiscard]] ScriptDocument* getDocument() const;
    // The factory's document as the one that plays, and its engine (null without one).
    [[nodiscard]] PlayDocument& getPlayDocument() const;
    [[nodiscard]] ScriptEngine* getScriptEngine() const;
    [[nodiscard]] HandlerHost& getHost() const;
    // The item, when it is still a playable one.
    [[nodiscard]] Playable* getPlayable() const;
    // The engine is playing this very item (and not recording).
    [[nodiscard]] bool isPlayingItem() const;
    // The Play command: plays the item when it is playable, then refreshes every view.
    void playItem();
    // Ends recording when the engine records (source monitors play nothing while it does).
    void stopRecording();
    // Plays from this item a step at a time; play ends with the item whose id is `scope` (0: it
    // goes on past this item).
    void playFromHere(long scope);
    // "Add Test": a new test, shown in its sheet; on OK it gets a first step and joins
    // `container` and becomes the document's current step, undoable by a snapshot of the
    // container's parent. On Cancel nothing changes and no undo record is left.
    void addNewTest(ScriptItem& container);
    // The items into this handler's item: before it (in its parent) or as its first children,
    // in list order.
    std::vector<ScriptItem*> dropInto(ItemList items, DropPosition position);
    // A container's paste: every item appended to this handler's item, in list order; then a
    // plain view update and the node opened.
    std::vector<ScriptItem*> appendItems(ItemList items);
    // The children of every dropped item, in order, appended to this handler's item; the
    // emptied dropped items are destroyed. Gives the first child moved out of each dropped item
    // (none for one without children).
    std::vector<ScriptItem*> absorbChildren(ItemList items);

    std::wstring m_label;
    bool m_childrenShown = true;
    bool m_showingPending = false; // showPendingChildren runs: its nodes are made now
    std::shared_ptr<CGraph> m_graph;

private:
    Description m_description;
    HandlerFactory* m_factory;
    long m_itemId;
    ScriptItem* m_item;
    ItemChangeNotifier::Subscription m_itemChanges;

    [[nodiscard]] ItemChangeNotifier::Subscription listenToItem(HandlerFactory& factory, ScriptItem& item);
};

// Takes the item with that id out of the document's script, first stopping play that stands in
// it, and unmaps its subtree from the factory (when given), which destroys those handlers. Null
// when the script holds no such item.
std::unique_ptr<ScriptItem> takeItemFromScript(ScriptDocument& document, long id, HandlerFactory* factory);

// The nearest proper ancestor of the item that is a step, or null.
[[nodiscard]] Step* findEnclosingStep(const ScriptItem& item);

} // namespace ostrel
