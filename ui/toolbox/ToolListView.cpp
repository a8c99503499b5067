// The toolbox lists: rows from the catalog, drags and double-clicks into the script tree.
#include "ui/toolbox/ToolListView.h"

#include "app/shell/DocumentToolboxes.h"
#include "app/tree/HandlerFactory.h"
#include "app/tree/HandlerFactoryOwner.h"
#include "app/tree/ItemHandler.h"
#include "app/tree/SaveAsTool.h"
#include "app/tree/ScriptItemData.h"
#include "app/tree/ToolImages.h"
#include "app/toolbox/ToolFiles.h"
#include "app/toolbox/ToolboxCatalog.h"
#include "base/GenericException.h"
#include "base/Logging.h"
#include "base/Text.h"
#include "core/engine/Custom.h"
#include "core/engine/ExternalItem.h"
#include "core/model/MessagePresenter.h"
#include "core/model/MiscFolders.h"
#include "core/model/MiscUtils.h"
#include "core/model/ScriptDocument.h"
#include "core/model/ScriptItem.h"
#include "ui/items/CustomPropertiesDlg.h"
#include "ui/toolkit/CResizablePropertySheet.h"
#include "ui/toolkit/ExceptionGuard.h"
#include "ui/tree/ScriptTreeModel.h"
#include "ui/tree/ScriptTreeView.h"
#include "ui/toolkit/QtText.h"
#include "ui/toolkit/WindowHelpers.h"

#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDragEnterEvent>
#include <QIcon>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QUrl>

namespace ostrel {

namespace {
log4cpp::Category& toolListViewLog = logCategory("ToolListView");
constexpr int REPOPULATE_DELAY_MS = 100;
constexpr std::wstring_view REFRESHING = L"Refreshing tools";
constexpr std::wstring_view SCRIPT_TOOL_FAILED = L"Unable to add toolbar button for tool %s with image %s: %s";

// Drags name the list by its address with the process: a drop from another program's list
// carries nothing this program could use.
QByteArray dragToken(const ToolListView* list, int row)
{
    // For example "4211:94310:3": process, address of the list, row. fromMimeData() reads it back
    // and expects exactly three parts.
    return QByteArray::number(QCoreApplication::applicationPid()) + ':'
        + QByteArray::number(reinterpret_cast<quintptr>(list)) + ':' + QByteArray::number(row);
}

// The lists alive now. fromMimeData() compares a dragged address with these, so an address from a
// payload is never turned into a pointer.
std::vector<ToolListView*>& liveLists()
{
    static std::vector<ToolListView*> lists;
    return lists;
}

} // namespace

ToolListView::ToolListView(ToolCategory category, ScriptDocument& document, DocumentToolboxes& toolboxes,
    CScriptTreeView& tree, QWidget* parent)
    : QListWidget(parent)
    , m_category(category)
    , m_document(document)
    , m_toolboxes(toolboxes)
    , m_tree(tree)
{
    setObjectName(category == ToolCategory::Tool ? QStringLiteral("ToolList") : QStringLiteral("CheckList"));
    setViewMode(QListView::ListMode);
    setIconSize(QSize(TreeIcons::WIDTH, TreeIcons::HEIGHT));
    setSelectionMode(QAbstractItemView::SingleSelection);
    setDragEnabled(true);
    // Script items dropped here become custom tools.
    setAcceptDrops(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    setDefaultDropAction(Qt::CopyAction);
    // Each start() restarts the 100 ms wait, so a burst of folder changes, such as several files
    // copied at once, leads to one refill after the last of them.
    m_repopulate.setSingleShot(true);
    m_repopulate.setInterval(REPOPULATE_DELAY_MS);
    connect(&m_repopulate, &QTimer::timeout, this, [this] { populate(); });
    connect(&m_watcher, &QFileSystemWatcher::directoryChanged, this, [this] { m_repopulate.start(); });
    m_sheetRunner = [](CResizablePropertySheet& sheet) { return sheet.exec(); };
    m_fileOpener = [](const std::filesystem::path& file) {
        QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(file.string())));
    };
    // Custom tools can also change outside this list, so it refills whenever the toolboxes report
    // a change.
    m_toolboxChanged = m_toolboxes.changed.connect([this] { populate(); });
    liveLists().push_back(this);
    // destroyed is emitted when the ToolListView part of the object is already gone; the slot uses
    // only the address.
    connect(this, &QObject::destroyed, [this] { std::erase(liveLists(), this); });
    populate();
}

// Rebuilds m_entries and then the rows from it. Row numbers double as indexes into m_entries
// throughout the class, so the two must be filled together and in the same order.
void ToolListView::populate()
{
    logDebug(toolListViewLog, REFRESHING);
    if (m_category == ToolCategory::Check) {
        m_entries = ToolboxCatalog::checks();
    } else {
        const std::filesystem::path tools(toUtf8(MiscUtils::getDefaultToolsPath()));
        const std::wstring& script = m_document.getPathName();
        // A script never saved has no path and so no folder of its own; only the default tools
        // folder is read and watched then.
        m_scriptFolder = script.empty() ? std::filesystem::path()
                                        : std::filesystem::path(toUtf8(MiscUtils::getDocumentDirectory(script)));
        m_entries = ToolboxCatalog::tools(tools, m_scriptFolder);
        // Needs m_scriptFolder as just set. A list of checks reads no folders and watches none.
        watchFolders();
    }
    addCustomEntries();
    // Script tools come from plug-ins and not from a folder, so they are kept apart in
    // m_scriptTools and appended again at each refill.
    m_entries.insert(m_entries.end(), m_scriptTools.begin(), m_scriptTools.end());
    // Before showRows(), which draws each row with the image number stored in its entry.
    setImages();
    showRows();
}

void ToolListView::setImages()
{
    HandlerFactory* factory = findHandlerFactory(m_document);
    for (ToolboxEntry& entry : m_entries) {
        if (entry.kind == ToolKind::ScriptTool) {
            // The plug-in's picture, under the number the tree draws it by.
            entry.image = ToolImages::indexOf(entry.path);
        } else if (entry.kind == ToolKind::ToolFile && entry.prototype && factory) {
            // The image the tree gives the file's item. A copy outside the script: the handler
            // may look at it, the tool's own item stays as read.
            const std::unique_ptr<ScriptItem> copy = entry.prototype->clone();
            // A handler that gives a negative index, or no handler at all, leaves the image the
            // catalog chose.
            if (const std::unique_ptr<ItemHandler> handler = factory->createHandler(*copy))
                if (const int image = handler->getImageIndex(); image >= 0)
                    entry.image = image;
        }
    }
}

// Adds a plug-in's tool to the end of the list. False means that its image could not be read; the
// reason is then logged and the list stays as it was.
bool ToolListView::addScriptTool(const std::wstring& scriptName, const std::wstring& displayName,
    const std::filesystem::path& image, const std::wstring& scriptText)
{
    try {
        // Read once here, so that a tool whose image cannot be read is never added.
        static_cast<void>(MiscUtils::loadImage(fromUtf8(image.string())));
    } catch (const GenericException& e) {
        logError(toolListViewLog, SCRIPT_TOOL_FAILED, displayName, fromUtf8(image.string()), e.getMessage());
        return false;
    }
    // Registered before populate(), because setImages() asks ToolImages for this picture's number.
    ToolImages::setScriptToolImage(scriptName, image);
    m_scriptTools.push_back(ToolboxCatalog::scriptTool(scriptName, displayName, image, scriptText));
    populate();
    return true;
}

void ToolListView::watchFolders()
{
    // The old watches go first: after the script is saved into another folder, changes in the
    // previous one should no longer refill the list.
    if (const QStringList watched = m_watcher.directories(); !watched.isEmpty())
        m_watcher.removePaths(watched);
    // addPath() fails for a folder that does not exist, and its result is not used. Such a folder
    // is tried again at the next populate().
    for (const std::wstring& folder : { MiscUtils::getDefaultToolsPath(), fromUtf8(m_scriptFolder.string()) })
        if (!folder.empty())
            m_watcher.addPath(toQString(folder));
}

// Makes one row per entry in the order of m_entries. A damaged tool stays visible, greyed and with
// the reason as its tooltip, so the tester can see why it cannot be used.
void ToolListView::showRows()
{
    clear();
    for (const ToolboxEntry& entry : m_entries) {
        auto* row = new QListWidgetItem(
            toQString(entry.isDamaged() ? entry.displayName + std::wstring(DAMAGED_SUFFIX) : entry.displayName), this);
        // Each row with its item's image as the tree draws it; a plug-in tool's picture shows its
        // top-left colour transparent, as in the tree.
        row->setIcon(m_icons.icon(entry.image, 0));
        if (entry.isDamaged()) {
            row->setToolTip(toQString(entry.damage));
            row->setForeground(palette().color(QPalette::Disabled, QPalette::Text));
        } else if (entry.kind == ToolKind::ToolFile) {
            row->setToolTip(toQString(fromUtf8(entry.path.string())));
        }
    }
}

// Gives the first entry of that name, or -1. The name is the entry's own, without the suffix a
// damaged row shows.
int ToolListView::rowOf(std::wstring_view displayName) const
{
    for (std::size_t i = 0; i < m_entries.size(); ++i)
        if (m_entries[i].displayName == displayName)
            return static_cast<int>(i);
    return -1;
}

// Makes a new item from a row, owned by the caller. Null stands for a row out of range, a damaged
// tool (after a message), a missing handler or a cancelled choice, so callers need no message of
// their own.
std::unique_ptr<ScriptItem> ToolListView::createItem(int row)
{
    if (row < 0 || static_cast<std::size_t>(row) >= m_entries.size())
        return nullptr;
    const ToolboxEntry& entry = m_entries[static_cast<std::size_t>(row)];
    if (entry.isDamaged()) {
        static_cast<void>(MiscUtils::showMessage(format(LOAD_ERROR, fromUtf8(entry.path.string()), entry.damage),
            MessageStyle::OK | MessageStyle::ICON_WARNING));
        return nullptr;
    }
    if (entry.kind != ToolKind::ExternalChooser)
        return ToolboxCatalog::createItem(entry, m_document);
    // The tester picks the file on the page of a temporary external item, asked again (with the
    // same location) until a tool file is chosen or the sheet is cancelled.
    HandlerFactory* factory = findHandlerFactory(m_document);
    // Lives only in this function and is never added to the script; it just holds the location
    // that the properties page edits.
    ExternalItem chooser(&m_document);
    const std::unique_ptr<ItemHandler> handler = factory ? factory->createHandler(chooser) : nullptr;
    if (!handler)
        return nullptr;
    // Only a file that is not a tool leads to another round, and the chooser still holds the
    // location typed. Cancelling, another error or a tool that was read ends the loop.
    for (;;) {
        if (!handler->showProperties(&chooser, ItemHandler::WithUndo::No))
            return nullptr;
        const std::filesystem::path chosen(toUtf8(chooser.getSourceLocation()));
        try {
            return ToolboxCatalog::readExternalTool(chosen, m_document);
        } catch (const InvalidToolTypeError&) {
            static_cast<void>(
                MiscUtils::showMessage(std::wstring(NOT_A_TOOL), MessageStyle::OK | MessageStyle::ICON_WARNING));
        } catch (const std::exception& e) {
            static_cast<void>(
                MiscUtils::showMessage(format(LOAD_ERROR, fromUtf8(chosen.string()), MiscUtils::getErrorMessage(e)),
                    MessageStyle::OK | MessageStyle::ICON_WARNING));
            return nullptr;
        }
    }
}

bool ToolListView::addToScript(int row)
{
    std::unique_ptr<ScriptItem> item = createItem(row);
    if (!item)
        return false;
    // The new item goes after the node selected in the script tree. Ownership passes to the
    // editor, and a null result from it counts as not added.
    const TreeNode node = m_tree.treeModel().nodeOf(m_tree.currentIndex());
    return m_tree.editor().dropToolboxItem(std::move(item), node, DropPosition::After) != nullptr;
}

// Finds the list and row that a drag started from, or null when the payload is foreign, malformed
// or names a list that no longer exists. The row is checked only for being a number; createItem()
// checks its range.
ToolListView* ToolListView::fromMimeData(const QMimeData& data, int& row)
{
    if (!data.hasFormat(QString::fromLatin1(MIME_TYPE)))
        return nullptr;
    const QList<QByteArray> parts = data.data(QString::fromLatin1(MIME_TYPE)).split(':');
    if (parts.size() != 3 || parts[0].toLongLong() != QCoreApplication::applicationPid())
        return nullptr;
    for (ToolListView* list : liveLists()) {
        // The address is compared as text, so a list destroyed during the drag simply matches
        // nothing.
        if (QByteArray::number(reinterpret_cast<quintptr>(list)) == parts[1]) {
            bool ok = false;
            row = parts[2].toInt(&ok);
            return ok ? list : nullptr;
        }
    }
    return nullptr;
}

QMimeData* ToolListView::mimeData(const QList<QListWidgetItem*>& items) const
{
    if (items.isEmpty())
        return nullptr;
    auto* data = new QMimeData;
    // Only the first item counts, as the list allows a single selection. The row's text goes along
    // as plain text for targets that do not know the toolbox format.
    data->setData(QString::fromLatin1(MIME_TYPE), dragToken(this, row(items.front())));
    data->setText(items.front()->text());
    return data;
}

QStringList ToolListView::mimeTypes() const { return { QString::fromLatin1(MIME_TYPE) }; }

void ToolListView::mouseDoubleClickEvent(QMouseEvent* event)
{
    const int clicked = indexAt(event->position().toPoint()).row();
    runGuarded(toolListViewLog, static_cast<int>(event->type()), [&] {
        // A double click below the last row gives -1 and does nothing.
        if (clicked < 0)
            return;
        // A custom tool opens its properties; every other row joins the script.
        if (m_entries[static_cast<std::size_t>(clicked)].kind == ToolKind::CustomTool)
            showEntryProperties(clicked);
        else
            static_cast<void>(addToScript(clicked));
    });
    // The base handler is not called, so QListWidget sends no double-click signal and starts no
    // editing of its own.
    event->accept();
}

void ToolListView::addCustomEntries()
{
    // After the built-in rows, before the tool files.
    const auto firstFile
        = std::ranges::find_if(m_entries, [](const ToolboxEntry& entry) { return entry.kind == ToolKind::ToolFile; });
    // Collected apart, because inserting into m_entries directly would invalidate firstFile.
    // Built-ins A and B, file F and custom tool C end up as A, B, C, F; without tool files
    // firstFile is the end and C comes last.
    std::vector<ToolboxEntry> custom;
    const ToolboxKind kind = m_category == ToolCategory::Check ? ToolboxKind::Check : ToolboxKind::Tool;
    for (const std::unique_ptr<Custom>& tool : m_toolboxes.getToolbox(kind))
        custom.push_back(ToolboxCatalog::customTool(m_category, tool->getToolboxName()));
    m_entries.insert(firstFile, std::make_move_iterator(custom.begin()), std::make_move_iterator(custom.end()));
}

// Without a runner the result is 0, the value of QDialog::Rejected, so callers act as if the sheet
// had been cancelled.
int ToolListView::runSheet(CResizablePropertySheet& sheet) { return m_sheetRunner ? m_sheetRunner(sheet) : 0; }

// Makes a custom tool from a dropped item: a wrapper is named after the handler's label, shown for
// editing, then added as new or used to replace a tool of the same name. False means that nothing
// changed, because there was no item or the tester cancelled one of the two dialogs.
bool ToolListView::addCustomTool(std::unique_ptr<ScriptItem> item)
{
    if (!item)
        return false;
    std::wstring label;
    if (HandlerFactory* factory = findHandlerFactory(m_document))
        if (std::unique_ptr<ItemHandler> handler = factory->createHandler(*item))
            label = handler->getLabel();
    // The wrapper gets a copy, since the item itself is needed again below when an existing tool
    // is replaced.
    auto custom = std::make_unique<Custom>(&m_document, Custom::detachedCopy(*item));
    custom->setName(label);
    custom->setToolboxName(label);
    {
        // The block ends the sheet, whose page refers to the wrapper, before the wrapper is used
        // further.
        CResizablePropertySheet sheet(toQString(ITEM_PROPERTIES), window());
        sheet.addPage(new CustomPropertiesDlg(
            *custom, CustomPropertiesDlg::ToolboxName::Hidden, CustomPropertiesDlg::LastUpdated::Hidden, &sheet));
        if (runSheet(sheet) != QDialog::Accepted)
            return false;
    }
    // The page hides the toolbox name, so it follows the name the tester has just entered. It must
    // be set before the lookup below, which goes by it.
    custom->setToolboxName(custom->getName());
    DocumentToolboxes& toolboxes = m_toolboxes;
    const ToolboxKind kind = m_category == ToolCategory::Check ? ToolboxKind::Check : ToolboxKind::Tool;
    // The lookup goes by name alone; the toolbox kind matters only when a new tool is added.
    Custom* existing = toolboxes.findTool(custom->getToolboxName());
    if (!existing) {
        toolboxes.addTool(kind, Custom::detachedCopy(*custom));
        return true;
    }
    if (MiscUtils::showMessage(std::wstring(REPLACE_QUESTION), MessageStyle::OK_CANCEL | MessageStyle::ICON_QUESTION)
        != IDOK)
        return false;
    // The existing tool keeps its place and takes the dropped content (a dropped custom item
    // gives its own content, so tools do not nest one level deeper at each replacement).
    const ScriptItem* content = item.get();
    if (const auto* dropped = dynamic_cast<const Custom*>(content); dropped && !dropped->getSubItems().empty())
        content = dropped->getSubItems().front().get();
    // Emptied first, so that the tool holds just the new content. The content pointer still points
    // into the dropped item, which lives to the end of this function.
    existing->clear();
    static_cast<void>(existing->addItem(Custom::detachedCopy(*content)));
    existing->setModifiedTimeStamp(Custom::nextStamp(existing->getModifiedTimeStamp()));
    // Saved at once: a replacement must survive the program's end like any other change.
    toolboxes.saveToolboxes();
    toolboxes.refreshCustomItems();
    toolboxes.notifyChanged();
    return true;
}

// Builds the menu for a row; the caller owns it. Null for a point without a row, in which case no
// menu is shown. Commands that do not suit the kind of tool stay visible but disabled, except
// Edit, which appears for tool files only.
std::unique_ptr<QMenu> ToolListView::createPopupMenu(int row)
{
    if (row < 0 || static_cast<std::size_t>(row) >= m_entries.size())
        return nullptr;
    const ToolboxEntry& entry = m_entries[static_cast<std::size_t>(row)];
    logInfo(toolListViewLog, L"Displaying context menu for toolbox item %s", entry.displayName);
    auto menu = std::make_unique<QMenu>(this);
    // The action keeps the row number and not the entry, because a refill while the menu is open
    // replaces m_entries and would leave a reference dangling. onMenuCommand() checks the range
    // again.
    const auto add = [&](unsigned command, const QString& text, bool enabled) {
        QAction* action = menu->addAction(text);
        action->setData(command);
        action->setEnabled(enabled);
        connect(action, &QAction::triggered, this, [this, row, command] {
            runGuarded(toolListViewLog, static_cast<int>(command), [&] { onMenuCommand(row, command); });
        });
    };
    const bool toolFile = entry.kind == ToolKind::ToolFile;
    add(COMMAND_ADD_TO_SCRIPT, QStringLiteral("Add to Script"), true);
    // Built-in rows cannot be deleted; custom tools and tool files can.
    add(COMMAND_DELETE, QStringLiteral("&Delete"), toolFile || entry.kind == ToolKind::CustomTool);
    menu->addSeparator();
    // A plug-in's script tool has no defaults to edit.
    add(COMMAND_PROPERTIES, QStringLiteral("Properties"),
        !toolFile && entry.kind != ToolKind::ExternalChooser && entry.kind != ToolKind::ScriptTool);
    if (toolFile)
        add(COMMAND_EDIT, QStringLiteral("Edit"), true);
    return menu;
}

void ToolListView::onMenuCommand(int row, unsigned command)
{
    // deleteEntry() and showEntryProperties() index m_entries without a check of their own and
    // rely on this one.
    if (row < 0 || static_cast<std::size_t>(row) >= m_entries.size())
        return;
    switch (command) {
    case COMMAND_ADD_TO_SCRIPT:
        static_cast<void>(addToScript(row));
        break;
    case COMMAND_DELETE:
        deleteEntry(row);
        break;
    case COMMAND_PROPERTIES:
        showEntryProperties(row);
        break;
    case COMMAND_EDIT: {
        const ToolboxEntry& entry = m_entries[static_cast<std::size_t>(row)];
        // The menu offers Edit for tool files only; another kind reaching this point is logged and
        // otherwise ignored.
        if (entry.kind != ToolKind::ToolFile) {
            logError(toolListViewLog, L"Attempt to edit non-editable tool type at position %d, name=%s", row,
                entry.typeName);
            break;
        }
        logInfo(toolListViewLog, L"Editing tool at path %s", fromUtf8(entry.path.string()));
        if (m_fileOpener)
            m_fileOpener(entry.path);
        break;
    }
    default:
        break;
    }
}

void ToolListView::deleteEntry(int row)
{
    // A copy, as the list may be refilled while the question is open, which would invalidate a
    // reference into m_entries.
    const ToolboxEntry entry = m_entries[static_cast<std::size_t>(row)];
    if (entry.kind != ToolKind::ToolFile && entry.kind != ToolKind::CustomTool)
        return;
    if (MiscUtils::showMessage(std::wstring(DELETE_QUESTION), MessageStyle::OK_CANCEL | MessageStyle::ICON_QUESTION)
        != IDOK)
        return;
    if (entry.kind == ToolKind::ToolFile) {
        std::error_code error;
        // remove() also returns false, without an error, when the file was already gone; that
        // counts as a failure too.
        if (!std::filesystem::remove(entry.path, error) || error) {
            logError(toolListViewLog, L"Unable to delete source file for external item:  %s  Failed with error: %s",
                fromUtf8(entry.path.string()), fromUtf8(error.message()));
            static_cast<void>(
                MiscUtils::showMessage(std::wstring(DELETE_FAILED), MessageStyle::OK | MessageStyle::ICON_WARNING));
        }
        // Refilled after a failure as well, so the rows match what the folder holds now.
        populate();
        return;
    }
    // The same name may not tell which toolbox is meant, so the kind recorded in the entry goes
    // along with it.
    m_toolboxes.removeTool(
        entry.toolbox == ToolCategory::Check ? ToolboxKind::Check : ToolboxKind::Tool, entry.toolName);
    populate();
}

void ToolListView::showEntryProperties(int row)
{
    // Copied for the same reason as in deleteEntry(): the sheet runs its own event loop, and the
    // watcher's timer can call populate() meanwhile. editDefaults() is given this copy too.
    const ToolboxEntry entry = m_entries[static_cast<std::size_t>(row)];
    if (entry.kind == ToolKind::CustomTool) {
        // The entry holds only the tool's name, so the tool itself is looked up now; if it has
        // gone in the meantime, nothing opens.
        Custom* tool = m_toolboxes.findTool(entry.toolName);
        if (!tool)
            return;
        CResizablePropertySheet sheet(toQString(ITEM_PROPERTIES), window());
        sheet.addPage(new CustomPropertiesDlg(
            *tool, CustomPropertiesDlg::ToolboxName::Hidden, CustomPropertiesDlg::LastUpdated::Shown, &sheet));
        if (runSheet(sheet) == QDialog::Accepted) {
            // As for a new tool, the hidden toolbox name follows the edited name, and has to do so
            // before the toolboxes are saved.
            tool->setToolboxName(tool->getName());
            m_toolboxes.saveToolboxes();
            m_toolboxes.refreshCustomItems();
        }
        populate();
        return;
    }
    // Only built-in tools and checks have defaults to edit. For the external chooser, script tools
    // and tool files nothing happens.
    if (entry.kind == ToolKind::BuiltIn || entry.kind == ToolKind::Check)
        editDefaults(entry);
}

// Lets the tester edit an item of the entry's class that is not part of the script, then writes it
// to that class's defaults file under the default tools folder. Cancelling writes nothing.
void ToolListView::editDefaults(const ToolboxEntry& entry)
{
    std::unique_ptr<ScriptItem> item = toolfiles::createTool(m_document, entry.className);
    HandlerFactory* factory = findHandlerFactory(m_document);
    // Null when the class gave no item, the document has no handler factory or the factory knows
    // no handler; all three end in the log entry below.
    std::unique_ptr<ItemHandler> handler = item && factory ? factory->createHandler(*item) : nullptr;
    if (!handler) {
        logError(toolListViewLog, L"Attempt to edit properties on unsupported tool type (index %d)",
            rowOf(entry.displayName));
        return;
    }
    if (!handler->showProperties(item.get(), ItemHandler::WithUndo::No))
        return;
    const std::wstring tools = MiscUtils::getDefaultToolsPath();
    const std::filesystem::path file = toolfiles::defaultsFile(tools, entry.className);
    std::error_code error;
    std::filesystem::create_directories(file.parent_path(), error);
    // The error code is tested and not the return value, since create_directories() also returns
    // false when the folder already exists.
    if (error) {
        logError(toolListViewLog, L"Unable to create required path: %s", fromUtf8(file.parent_path().string()));
        return;
    }
    try {
        writeToolFile(*item, file, entry.displayName);
    } catch (const std::exception& e) {
        static_cast<void>(MiscUtils::showMessage(std::wstring(DEFAULTS_SAVE_FAILED) + MiscUtils::getErrorMessage(e),
            MessageStyle::OK | MessageStyle::ICON_WARNING));
    }
}

void ToolListView::contextMenuEvent(QContextMenuEvent* event)
{
    const int row = indexAt(event->pos()).row();
    event->accept();
    // The menu stays alive until exec() returns, and the chosen command runs within that call. It
    // works with the row number, so it may refill the list.
    if (std::unique_ptr<QMenu> menu = createPopupMenu(row))
        menu->exec(event->globalPos());
}

void ToolListView::dragEnterEvent(QDragEnterEvent* event)
{
    // Script items are taken as a copy, which keeps the source from removing them from the script.
    // Drags of this list itself and other formats go to the base class.
    if (event->mimeData()->hasFormat(QString::fromLatin1(SCRIPT_ITEM_MIME_TYPE.data())) && event->source() != this) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
        return;
    }
    QListWidget::dragEnterEvent(event);
}

void ToolListView::dragMoveEvent(QDragMoveEvent* event)
{
    // The same test as on entering: QListWidget judges each move by its own mimeTypes(), which do
    // not include script items, and would refuse the drop.
    if (event->mimeData()->hasFormat(QString::fromLatin1(SCRIPT_ITEM_MIME_TYPE.data())) && event->source() != this) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
        return;
    }
    QListWidget::dragMoveEvent(event);
}

void ToolListView::dropEvent(QDropEvent* event)
{
    const QString format = QString::fromLatin1(SCRIPT_ITEM_MIME_TYPE.data());
    // Toolbox rows dropped here are ignored, so dragging within the list does not reorder it.
    if (!event->mimeData()->hasFormat(format)) {
        event->ignore();
        return;
    }
    const QByteArray payload = event->mimeData()->data(format);
    event->setDropAction(Qt::CopyAction);
    // Accepted before the items are read, because addCustomTool() may keep a dialog open for long;
    // the drop counts as taken even if the tester then cancels.
    event->accept();
    runGuarded(toolListViewLog, static_cast<int>(event->type()), [&] {
        std::vector<std::unique_ptr<ScriptItem>> items
            = readScriptItems(m_document, std::vector<std::uint8_t>(payload.begin(), payload.end()));
        // One tool from the first item; the others are not used.
        if (!items.empty())
            static_cast<void>(addCustomTool(std::move(items.front())));
    });
}

} // namespace ostrel
