/*
 * Finds the plug-ins of the user and of the installation, runs each one's start script in an
 * engine of its own, and puts what the scripts ask for into the main window. Loading enters a
 * plug-in's automation object and engine under its name before its script runs, because the
 * script's calls come back here through the helper and are looked up by that name. File names
 * given by plug-ins are resolved against the plug-in's folder before use. Keys and buttons share
 * one range of command ids, and a triggered id leads back to the plug-in's command. Once the
 * scripts have run, saved views that none of them filled are removed.
 */
#include "ui/plugins/PluginHost.h"

#include "ui/automation/OstrelAutomation.h"
#include "ui/plugins/PluginHelper.h"
#include "ui/plugins/PluginScript.h"
#include "ui/plugins/PluginPopup.h"
#include "ui/plugins/PluginView.h"
#include "ui/plugins/PluginWindow.h"
#include "ui/toolbox/ReferencesView.h"
#include "ui/toolbox/ToolListView.h"
#include "ui/toolkit/CTabView.h"
#include "ui/toolkit/CViewControlBar.h"
#include "ui/toolkit/ViewControlBars.h"
#include "app/shell/Preferences.h"
#include "app/toolbox/ToolPackage.h"
#include "core/model/MiscFolders.h"
#include "core/model/MiscUtils.h"
#include "base/GenericException.h"
#include "base/Logging.h"

#include <QAction>
#include <QBitmap>
#include <QFile>
#include <QImage>
#include <QMenu>
#include <QMainWindow>
#include <QMenuBar>
#include <QPixmap>
#include <QToolBar>

#include <log4cpp/Category.hh>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

namespace ostrel {

log4cpp::Category& PluginHost::log = logCategory("CMainFrame");

namespace {

// The same category the helper logs under, so messages about a plug-in's requests stand together
// whichever class writes them.
log4cpp::Category& helperLog = logCategory("CPluginHelper");

constexpr int MOD_SHIFT = 4;
constexpr int MOD_CONTROL = 8;
constexpr int MOD_ALT = 16;
constexpr int VIEW_MENU = 2; // the menu bar's third menu
constexpr int PLUGIN_BAR_HEIGHT = 150; // a plug-in bar's preferred height in its column

// A virtual-key code as Qt's key: letters and digits are their characters, F1 to F24 follow 0x70.
int qtKey(int virtualKey)
{
    // Qt's function keys are consecutive, so the distance from F1 carries over: 0x74 is 4 past
    // 0x70 and gives F5.
    if (virtualKey >= 0x70 && virtualKey <= 0x87)
        return Qt::Key_F1 + (virtualKey - 0x70);
    return virtualKey;
}

// The modifiers are bits that may be added up: 12 is 8 and 4, Ctrl with Shift, so key 0x74 with 12
// gives Ctrl+Shift+F5. Other bits are ignored.
QKeyCombination keyOf(int key, int modifiers)
{
    Qt::KeyboardModifiers qtModifiers;
    if (modifiers & MOD_SHIFT)
        qtModifiers |= Qt::ShiftModifier;
    if (modifiers & MOD_CONTROL)
        qtModifiers |= Qt::ControlModifier;
    if (modifiers & MOD_ALT)
        qtModifiers |= Qt::AltModifier;
    return QKeyCombination(qtModifiers, static_cast<Qt::Key>(qtKey(key)));
}

// Compares whole path components: with the folder /p/demo, /p/demo/a.html is within,
// /p/demo2/a.html is not although its text begins alike, and the folder itself is not either. Both
// paths must be resolved beforehand, since ".." would count as an ordinary component.
bool isWithin(const std::filesystem::path& file, const std::filesystem::path& folder)
{
    const auto [end, at] = std::mismatch(folder.begin(), folder.end(), file.begin(), file.end());
    return end == folder.end() && at != file.end();
}

} // namespace

PluginHost::PluginHost(PluginWindow& window, OstrelAutomation& automation, Preferences& preferences)
    : m_window(window)
    , m_automation(automation)
    , m_preferences(preferences)
{
    // The references view opens a provider through its plug-in's popup: the provider's text serves
    // as the options, and the empty page name selects the default page. The view must already
    // exist when the host is made, or nothing is connected.
    if (auto* references = m_window.mainWindow().findChild<ReferencesView*>(QStringLiteral("ReferencesView")))
        references->setProviderOpener([this](const std::wstring& provider) { showPopup(provider, {}); });
}

PluginHost::~PluginHost()
{
    // The opener holds a pointer to this host, so it must be taken back before the host goes. The
    // view is searched for again, as it may have been deleted in the meantime.
    if (auto* references = m_window.mainWindow().findChild<ReferencesView*>(QStringLiteral("ReferencesView")))
        references->setProviderOpener({});
}

void PluginHost::showPopup(const std::wstring& options, const std::wstring& page)
{
    const PluginPopup::Options parsed = PluginPopup::parseOptions(options);
    const std::wstring shown = page.empty() ? std::wstring(PluginPopup::DEFAULT_PAGE) : page;
    // This also fails for a plug-in that is not loaded. Past the check below, the engine and the
    // automation object are therefore known to exist, and the calls further down use them without
    // asking again.
    const std::optional<std::filesystem::path> file = pluginFile(parsed.plugin, shown);
    if (!file)
        throw GenericException(L"No page %s of plugin %s", shown, parsed.plugin);
    // The main window is the parent and deletes the popup at the latest when it is itself
    // destroyed.
    auto* popup = new PluginPopup(parsed, *file, &m_window.mainWindow());
    // Its page has the plug-in's objects too: shown again with them.
    popup->view().offer(
        automationOf(parsed.plugin), std::make_unique<PluginHelper>(*this), scriptOf(parsed.plugin)->folder());
    popup->view().setSource(*file);
    popup->show();
}

std::filesystem::path PluginHost::userPluginFolder()
{
    return std::filesystem::path(MiscUtils::getUserAppDataDir()) / "plugins";
}

std::filesystem::path PluginHost::installationPluginFolder()
{
    return std::filesystem::path(MiscUtils::getInstallDirectory()) / "plugins";
}

namespace {

// Owned by the user or by root (an installation's files), and writable by its owner alone.
bool trustedOwnerAndMode(const struct stat& status)
{
    // Mode 0755 passes; 0775 fails on the group's write bit and 0757 on that of the others. The
    // effective user id counts, the one the program opens files with.
    return (status.st_uid == ::geteuid() || status.st_uid == 0) && (status.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

} // namespace

bool PluginHost::isTrustedFolder(const std::filesystem::path& folder)
{
    struct stat status { };
    // lstat describes a link itself and not its target, so a link to a folder fails the directory
    // test. A folder that cannot be examined is refused as well.
    if (::lstat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode))
        return false;
    return trustedOwnerAndMode(status);
}

void PluginHost::checkStartScript(const std::filesystem::path& file)
{
    // A start script that is missing is reported when it is read; one that is there must be a
    // file of the user's own (or the installation's), as its folder is, not a link elsewhere.
    struct stat status { };
    // Returning quietly leaves the report to the caller's attempt to run the file, so a missing
    // script gives one message and not two.
    if (::lstat(file.c_str(), &status) != 0)
        return;
    // Links are tested first to get a message of their own; the test for a regular file below
    // would refuse them too, along with folders, pipes and devices.
    if (S_ISLNK(status.st_mode))
        throw GenericException(L"%s was not run: it is a link, and a plugin runs its own files only", file.wstring());
    if (!S_ISREG(status.st_mode) || !trustedOwnerAndMode(status))
        throw GenericException(
            L"%s was not run: it is not a file of the user's own that only the user may change", file.wstring());
}

// Throws std::out_of_range for a name that was never loaded, so callers first make sure of the
// plug-in through pluginFile or scriptOf.
OstrelAutomation& PluginHost::automationOf(const std::wstring& plugin) const { return *m_automations.at(plugin); }

void PluginHost::loadPlugins(const std::filesystem::path& userFolder, const std::filesystem::path& installationFolder)
{
    if (m_loaded)
        return;
    // Set before the work begins, so a second call returns at once even while the first is still
    // running scripts.
    m_loaded = true;
    // An update that was killed midway leaves its staging folder, and one killed between its two
    // renames the plug-in aside in it: put back before the plug-ins run.
    ToolPackage::recoverInterruptedInstalls(userFolder);
    // The user's plug-ins take the place of the installation's of the same names.
    std::set<std::wstring> usersOwn;
    // With the error code, a missing user folder gives an empty walk and not an exception: no
    // names are reserved, and the installation's plug-ins all get their turn.
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(userFolder, error)) {
        if (isRealFolder(entry.path()))
            usersOwn.insert(entry.path().filename().wstring());
    }
    std::error_code same;
    // One folder serving as both is walked once only. If either path does not exist, equivalent
    // answers false and the run goes ahead; runPlugins then leaves a missing folder alone.
    if (!installationFolder.empty() && !std::filesystem::equivalent(installationFolder, userFolder, same))
        runPlugins(installationFolder, usersOwn);
    runPlugins(userFolder, {});
    // Must follow both runs: until a plug-in has called addView, its restored view has no source
    // and would be taken for an abandoned one.
    dropUnclaimedViews();
}

void PluginHost::runPlugins(const std::filesystem::path& folder, const std::set<std::wstring>& skipped)
{
    std::error_code error;
    // Having no plug-in folder is ordinary and passes without a message, unlike a folder that
    // exists but is refused below.
    if (!std::filesystem::is_directory(folder, error))
        return;
    if (!isTrustedFolder(folder)) {
        logWarn(log, L"Plugins in %s were not run: the folder is not the user's own or others may change it",
            folder.wstring());
        return;
    }
    std::vector<std::filesystem::path> found;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
        found.push_back(entry.path());
    // A directory is listed in no fixed order. Sorting makes the scripts run in the same order
    // each time, and with them the command ids they are given and the order of their bars.
    std::sort(found.begin(), found.end());
    std::wstring problems;
    for (const std::filesystem::path& plugin : found) {
        // Plain files and links beside the plug-ins are passed over without a message.
        if (!isRealFolder(plugin))
            continue;
        const std::wstring name = plugin.filename().wstring();
        logInfo(log, L"Found plugin %s", name);
        if (skipped.contains(name)) {
            logInfo(log, L"Plugin %s of %s was not run: the user's plugin of that name runs instead", name,
                folder.wstring());
            continue;
        }
        // The parent folder's check does not cover this one: a subfolder has its own owner and
        // mode, and one that others may write to could have its scripts replaced.
        if (!isTrustedFolder(plugin)) {
            logWarn(log, L"Plugin %s was not run: its folder is not the user's own or others may change it", name);
            continue;
        }
        // Its own automation object: it writes files in its folder only.
        std::unique_ptr<OstrelAutomation>& automation = m_automations[name];
        // Stored in the map before the script is made, because the script is handed a reference to
        // it, and so are views, popups and tools later on.
        automation = m_automation.forPlugin(plugin);
        auto script = std::make_unique<PluginScript>(name, plugin, *automation, std::make_unique<PluginHelper>(*this));
        // The pointer is moved into the map on the next line, so the script is reached through
        // this reference afterwards.
        PluginScript& running = *script;
        // Entered before the start script runs: its calls to addView, addTool or addToolBarButton
        // look the plug-in up by name, and would be refused if it were not here yet.
        m_plugins[name] = std::move(script);
        try {
            const std::filesystem::path start = plugin / std::wstring(INIT_SCRIPT);
            checkStartScript(start);
            static_cast<void>(running.runFile(start));
        } catch (const GenericException& e) {
            // A failing script does not stop the others. Its plug-in stays in the map, and
            // whatever it had added before the failure stays too.
            logInfo(log, L"Problem initializing plugin %s: %s", name, e.getMessage());
            problems += e.getMessage() + L"\r\n\r\n";
        }
    }
    // The messages are gathered over the whole folder and shown in one box, so several failing
    // plug-ins do not each stop the start with a box of their own.
    if (!problems.empty())
        static_cast<void>(
            MiscUtils::showMessage(std::wstring(PROBLEMS) + problems, MessageStyle::OK | MessageStyle::ICON_ERROR));
}

bool PluginHost::isRealFolder(const std::filesystem::path& path)
{
    std::error_code error;
    // symlink_status does not follow a link, so a link to a folder has the type of a link and is
    // no real folder. A path that cannot be read gives false.
    return std::filesystem::is_directory(std::filesystem::symlink_status(path, error));
}

PluginScript* PluginHost::scriptOf(const std::wstring& plugin) const
{
    const auto found = m_plugins.find(plugin);
    return found == m_plugins.end() ? nullptr : found->second.get();
}

// Resolves a name given by a plug-in to a full path inside its folder, or gives nothing. For the
// folder /p/demo, "pages/a.html" becomes /p/demo/pages/a.html. "../other/a.html" becomes
// /p/other/a.html and is refused, as is an absolute path elsewhere, which replaces the folder when
// the two are joined. The file itself need not exist, so callers still have to cope with a failing
// read.
std::optional<std::filesystem::path> PluginHost::pluginFile(const std::wstring& plugin, const std::wstring& file) const
{
    const PluginScript* script = scriptOf(plugin);
    if (!script)
        return std::nullopt;
    std::error_code error;
    const std::filesystem::path folder = std::filesystem::weakly_canonical(script->folder(), error);
    // Links and ".." are resolved before the comparison, so a link inside the folder is judged by
    // where it leads. The folder is resolved in the same way, otherwise a link in its own path
    // would make its files look foreign.
    const std::filesystem::path path = std::filesystem::weakly_canonical(script->folder() / file, error);
    if (error || !isWithin(path, folder)) {
        logError(helperLog, L"Plugin %s may use files of its own folder only, not %s", plugin, file);
        return std::nullopt;
    }
    return path;
}

std::optional<int> PluginHost::takeCommandId() const
{
    // Gives the lowest free id, both ends of the range included, but does not reserve it: it
    // counts as taken only once addCommandAction has stored a command under it. A caller that
    // gives up in between loses no id.
    for (int id = FIRST_COMMAND; id <= LAST_COMMAND; ++id) {
        if (!m_commands.contains(id))
            return id;
    }
    return std::nullopt;
}

// Joins a command to an action and leaves it to the caller to place that action in the window. The
// action remembers only the id, and the command is looked up when it is triggered. The main window
// owns the action, while the connection ends with this host.
QAction* PluginHost::addCommandAction(PluginCommand command)
{
    // Copied out first, because the command is moved into the map below.
    const int id = command.id;
    auto* action = new QAction(&m_window.mainWindow());
    action->setObjectName(QStringLiteral("PluginCommand%1").arg(id));
    connect(action, &QAction::triggered, this, [this, id] { runPluginCommand(id); });
    m_commands[id] = std::move(command);
    return action;
}

int PluginHost::addView(const std::wstring& viewName, const std::wstring& plugin, const std::wstring& source)
{
    logInfo(helperLog, L"Adding view %s for plugin %s with source file %s", viewName, plugin, source);
    const std::optional<std::filesystem::path> file = pluginFile(plugin, source);
    if (!file)
        return -1;
    ViewControlBars& bars = m_window.bars();
    // A plug-in has one view, found by the plug-in's name. A second call, or the first one after a
    // saved layout was restored, reuses that view with the new title and source and makes no
    // second bar.
    if (auto* existing = dynamic_cast<PluginView*>(bars.findPluginView(plugin))) {
        logInfo(helperLog, L"Found existing view for plugin %s", plugin);
        // The tab view is two levels up, as a page's direct parent is a widget inside it. If the
        // view sits elsewhere the cast gives null, and only the title is left as it was.
        auto* tabs
            = qobject_cast<CTabView*>(existing->parentWidget() ? existing->parentWidget()->parentWidget() : nullptr);
        if (tabs)
            tabs->setPageTitle(tabs->getPageIndex(existing), QString::fromStdWString(viewName));
        // A view the saved layout brought back at its place: its bar is listed as a new one is.
        for (QWidget* up = existing->parentWidget(); up; up = up->parentWidget()) {
            if (auto* bar = qobject_cast<CViewControlBar*>(up)) {
                listBar(*bar, viewName);
                break;
            }
        }
        // The objects are handed over before the source is set, so that the page's script can use
        // them from its first line. The helper is a new one for each view, while the automation
        // object is shared with the plug-in's engine.
        existing->offer(automationOf(plugin), std::make_unique<PluginHelper>(*this), scriptOf(plugin)->folder());
        existing->setSource(*file);
        return 0;
    }
    logInfo(helperLog, L"Creating new plugin view for plugin %s", plugin);
    // Into the Script Tree's column, beside the views the window starts with: a column of its own
    // on the other side takes the width of the browser's view.
    CViewControlBar* tree = m_window.scriptTreeBar();
    const Qt::DockWidgetArea treeArea
        = tree && !tree->isFloating() ? m_window.mainWindow().dockWidgetArea(tree) : Qt::NoDockWidgetArea;
    // Only a tree docked at the left or right counts. Without a tree, or with one that floats or
    // is docked at the top or bottom, the new bar goes to the right. When this is true the tree is
    // not null, and the steps below rely on that.
    const bool besideTree = treeArea == Qt::LeftDockWidgetArea || treeArea == Qt::RightDockWidgetArea;
    const Qt::DockWidgetArea area = besideTree ? treeArea : Qt::RightDockWidgetArea;
    CViewControlBar* bar = bars.createBar(0, QString::fromStdWString(viewName), area);
    if (!bar) {
        logError(helperLog, L"Failed to create new view window %s.%s", plugin, viewName);
        return -1;
    }
    bar->setPreferredHeight(PLUGIN_BAR_HEIGHT);
    auto* view = new PluginView(plugin);
    bar->getTabView().addPage(QString::fromStdWString(plugin), view, std::wstring(PLUGIN_VIEW_CLASS));
    view->offer(automationOf(plugin), std::make_unique<PluginHelper>(*this), scriptOf(plugin)->folder());
    view->setSource(*file);
    listBar(*bar, viewName);
    logDebug(log, L"Docking new control bar %s", viewName);
    // The column keeps its width: the page's own size must not push into the browser's view.
    const int columnWidth = besideTree ? tree->width() : 0;
    if (besideTree) {
        logDebug(log, L"Aligning toolbar");
        // A hidden tree is not split; the bar then stays where createBar put it, in the same area.
        if (!tree->isHidden())
            m_window.mainWindow().splitDockWidget(tree, bar, Qt::Vertical);
    }
    bar->show();
    if (besideTree) {
        bars.shareColumn(area);
        // Comes last, since showing the bar and sharing the column can both change the width. A
        // tree that was 240 wide before the split is set back to 240.
        if (!tree->isHidden() && columnWidth > 0)
            m_window.mainWindow().resizeDocks({ tree }, { columnWidth }, Qt::Horizontal);
    }
    return 0;
}

void PluginHost::listBar(CViewControlBar& bar, const std::wstring& viewName)
{
    // A bar is listed once. A plug-in that calls addView again would otherwise add a further menu
    // entry for the same bar each time.
    if (std::find(m_listedBars.begin(), m_listedBars.end(), &bar) != m_listedBars.end())
        return;
    m_listedBars.emplace_back(&bar);
    bar.setWindowTitle(QString::fromStdWString(viewName));
    // The View menu shows the bar again once closed.
    const QList<QAction*> menus = m_window.mainWindow().menuBar()->actions();
    // Without a third menu the bar still gets its title and its number, only no entry to bring it
    // back.
    if (menus.size() > VIEW_MENU && menus[VIEW_MENU]->menu()) {
        QAction* show = menus[VIEW_MENU]->menu()->addAction(QString::fromStdWString(viewName));
        show->setData(FIRST_VIEW_COMMAND + m_pluginBars);
        // The bar is the connection's context, so the entry does nothing once the bar has been
        // deleted. The capture takes the bar's address, as the reference parameter ends with this
        // call.
        connect(show, &QAction::triggered, &bar, [bar = &bar] {
            bar->show();
            bar->raise();
        });
    }
    // Counted even when there was no menu to add to, so the numbers follow the order in which bars
    // were listed.
    ++m_pluginBars;
}

void PluginHost::dropUnclaimedViews()
{
    // The saved layout brought back the views of plug-ins that no longer add them (removed or
    // failing): empty pages go, and a bar left without pages with them.
    ViewControlBars& bars = m_window.bars();
    for (const unsigned id : bars.getIds()) {
        CViewControlBar* bar = bars.getBar(id);
        CTabView& tabs = bar->getTabView();
        // Runs from the last page to the first because removing a page moves the later ones down:
        // after page 1 of three has gone, page 0 is still page 0, whereas counting upwards would
        // skip the page that moved into place 1.
        for (int i = tabs.getPageCount() - 1; i >= 0; --i) {
            const auto* view = dynamic_cast<PluginView*>(tabs.getPage(i));
            // addView sets a source on each view it makes or takes over, so an empty one marks a
            // view that was restored from the layout but not asked for in this run.
            if (view && view->source().empty()) {
                logInfo(
                    log, L"The saved view of plugin %s is not shown: the plugin did not add it", view->getPluginName());
                static_cast<void>(tabs.removePage(i, true));
            }
        }
        if (tabs.getPageCount() == 0)
            bars.removeBar(id);
    }
}

// Key bindings and tool bar buttons draw on the same ids, so many buttons leave fewer keys. When
// the ids run out, the binding is logged and dropped; the script gets no sign of it.
void PluginHost::bindKey(int key, int modifiers, const std::wstring& plugin, const std::wstring& command)
{
    logInfo(helperLog, L"Binding key %d with modifiers 0x%x to plugin %s.%s", key, modifiers, plugin, command);
    const std::optional<int> id = takeCommandId();
    if (!id) {
        logError(helperLog,
            L"Unable to bind key %d for plugin %s command %s: exhausted all available plugin command mappings", key,
            plugin, command);
        return;
    }
    QAction* action = addCommandAction({ *id, plugin, command, {} });
    action->setShortcut(QKeySequence(keyOf(key, modifiers)));
    action->setShortcutContext(Qt::WindowShortcut);
    // A shortcut works only when its action belongs to a widget. This one is in no menu or tool
    // bar, so it is added to the main window itself.
    m_window.mainWindow().addAction(action);
    logDebug(helperLog, L"Bound key %d to command %d", key, *id);
}

void PluginHost::addToolBarButton(
    const std::wstring& plugin, const std::wstring& command, const std::wstring& iconFile, const std::wstring& label)
{
    logInfo(helperLog, L"Adding toolbar button %s for plugin %s with icon %s", label, plugin, iconFile);
    const std::optional<int> id = takeCommandId();
    if (!id) {
        logError(helperLog,
            L"Unable to add toolbar button %s for plugin %s: exhausted all available plugin command mappings", label,
            plugin);
        return;
    }
    const std::optional<std::filesystem::path> file = pluginFile(plugin, iconFile);
    // A name refused by pluginFile and a file that is no readable picture both end as a null
    // image, and so as the same failure. This is settled before the command is stored, so a button
    // without a picture uses up no id.
    const QImage image = file ? QImage(QString::fromStdString(file->string())) : QImage();
    if (image.isNull()) {
        logError(helperLog, L"Error adding toolbar button:  unable to load image from source %s", iconFile);
        return;
    }
    // The colour of the top left pixel is the picture's background.
    QPixmap picture = QPixmap::fromImage(image);
    // Pixels of that colour become transparent wherever they are in the picture, not only around
    // its edge.
    picture.setMask(picture.createMaskFromColor(image.pixelColor(0, 0), Qt::MaskInColor));
    QAction* action = addCommandAction({ *id, plugin, command, label });
    action->setIcon(QIcon(picture));
    action->setToolTip(QString::fromStdWString(label));
    action->setText(QString::fromStdWString(label));
    // Without a tool bar of this name the action is added to the main window alone, and no button
    // appears.
    if (auto* toolBar = m_window.mainWindow().findChild<QToolBar*>(QStringLiteral("MainToolBar")))
        toolBar->addAction(action);
    else
        m_window.mainWindow().addAction(action);
}

int PluginHost::addTool(
    const std::wstring& plugin, const std::wstring& tool, const std::wstring& scriptFile, const std::wstring& iconFile)
{
    // The plug-in's name goes in front, so two plug-ins may each have a tool "clock": "demo.clock"
    // and "other.clock" are separate engines.
    const std::wstring key = plugin + L"." + tool;
    try {
        const PluginScript* owner = scriptOf(plugin);
        const std::optional<std::filesystem::path> file = pluginFile(plugin, scriptFile);
        if (!owner || !file)
            throw GenericException(L"no such file in the plugin's folder");
        // The tool has an engine of its own, so its variables do not mix with those of the start
        // script, but it works in the plug-in's folder and with the plug-in's automation object.
        auto script = std::make_unique<PluginScript>(
            key, owner->folder(), automationOf(plugin), std::make_unique<PluginHelper>(*this));
        static_cast<void>(script->runFile(*file));
        // Stored only after the script ran without an error, so a failing one leaves no new engine
        // behind. A tool added again under the same name replaces the earlier engine.
        m_tools[key] = std::move(script);
        // The toolbox lists it: its items hold the tool's script and run it in the engine of
        // that name when they play.
        if (auto* tools = m_window.mainWindow().findChild<ToolListView*>(QStringLiteral("ToolList"))) {
            QFile source(QString::fromStdString(file->string()));
            if (!source.open(QIODevice::ReadOnly))
                throw GenericException(L"Unable to read %s: %s", file->wstring(), source.errorString().toStdWString());
            // The icon is optional: a refused name is logged by pluginFile, and the tool is listed
            // with an empty icon path.
            const std::optional<std::filesystem::path> image = pluginFile(plugin, iconFile);
            static_cast<void>(tools->addScriptTool(key, tool, image.value_or(std::filesystem::path()),
                QString::fromUtf8(source.readAll()).toStdWString()));
        }
        return 0;
    } catch (const GenericException& e) {
        logError(helperLog, L"Unable to add tool [%s] from source [%s]:  script execution failed with error [%s]", tool,
            scriptFile, e.getMessage());
        return 1;
    }
}

// Tries the name as a text preference first and as a number only when that is refused, so "12" is
// kept as text wherever the name takes text.
int PluginHost::setPreference(const std::wstring& name, const std::wstring& value)
{
    if (m_preferences.setString(name, value))
        return 0;
    try {
        std::size_t used = 0;
        const int number = std::stoi(value, &used);
        // stoi stops at the first character that is no digit, so "12px" reads as 12 with 2 of 4
        // characters used and is refused here. Text without a leading number and numbers too large
        // for an int throw and end in the same answer, 1.
        if (used == value.size() && m_preferences.setInt(name, number))
            return 0;
    } catch (const std::exception&) {
        // not a number: nothing is stored
    }
    return 1;
}

std::wstring PluginHost::getPreference(const std::wstring& name)
{
    const std::wstring value = m_preferences.getString(name);
    // Empty text counts as no text preference of that name, so the search goes on to the numbers,
    // where 0 stands in for a missing one.
    if (!value.empty())
        return value;
    return std::to_wstring(m_preferences.getInt(name, 0));
}

// Runs the command behind a key or a button. A plug-in's page comes first, since the command may
// name a function that exists only there; a plug-in without a filled view has it run in the engine
// of its start script, where the functions defined at loading are still present.
void PluginHost::runPluginCommand(int id)
{
    logInfo(log, L"Plugin command %d selected", id);
    const auto found = m_commands.find(id);
    if (found == m_commands.end()) {
        logError(helperLog, L"Attempt to execute plugin command for unmapped command id: %d", id);
        return;
    }
    const PluginCommand& command = found->second;
    // In the plug-in's view when it has one, as the page's own script.
    if (auto* view = dynamic_cast<PluginView*>(m_window.bars().findPluginView(command.plugin));
        view && !view->source().empty()) {
        view->executeCommand(command.command);
        return;
    }
    // Null when no plug-in of that name was loaded: bindKey does not check the name it is given,
    // so this first shows when the key is pressed.
    PluginScript* script = scriptOf(command.plugin);
    if (!script) {
        logError(helperLog, L"Unable to find view for plugin %s to handle command %d", command.plugin, id);
        return;
    }
    try {
        logInfo(logCategory("PluginView"), L"Executing command %s in plugin %s", command.command, command.plugin);
        // An error in the command's script is logged below and goes no further, so it does not
        // travel up through Qt's signal handling.
        static_cast<void>(script->run(QString::fromStdWString(command.command), QStringLiteral("command")));
    } catch (const GenericException& e) {
        logError(
            helperLog, L"Plugin command %s.%s failed with error: %s", command.plugin, command.command, e.getMessage());
    }
}

} // namespace ostrel
