/*
 * Keeps the File menu's recent entries in step with the RecentFileList. Adding a path, or failing
 * to open one, changes the list and then rebuilds the menu entries through updateMenu(). Choosing
 * an entry runs open(), which asks the gate before it calls the opener.
 */
#include "ui/shell/FrameRecentFiles.h"

#include "app/shell/RecentFileList.h"
#include "ui/shell/CommandTable.h"
#include "ui/shell/FrameCommands.h"
#include "ui/shell/OstrelApplication.h"
#include "ui/shell/StartupSettings.h"
#include "ui/toolkit/QtText.h"

#include <QAction>
#include <QMainWindow>
#include <QMenu>

namespace ostrel {

FrameRecentFiles::FrameRecentFiles(
    QMainWindow& window, settings::Settings& settings, FrameCommands& commands, Opener opener, Gate mayOpen)
    : m_window(window)
    , m_commands(commands)
    , m_opener(std::move(opener))
    , m_mayOpen(std::move(mayOpen))
    , m_list(std::make_unique<RecentFileList>(settings, startup::recentFileCount(settings)))
{
    m_list->load();
}

FrameRecentFiles::~FrameRecentFiles() = default;

void FrameRecentFiles::add(const std::wstring& path)
{
    m_list->add(path);
    updateMenu();
}

void FrameRecentFiles::updateMenu()
{
    QAction* placeholder = m_commands.action(commands::RECENT_FILE);
    auto* menu = m_window.findChild<QMenu*>(QStringLiteral("File"));
    // Without the placeholder or the menu there is nowhere to insert entries; the list itself is
    // already up to date.
    if (!placeholder || !menu)
        return;
    for (QAction* old : m_actions) {
        menu->removeAction(old);
        // Deletion must wait: a failed open() rebuilds the menu from inside the triggered signal
        // of the very entry being removed, and that entry's lambda still owns the path in use.
        old->deleteLater();
    }
    m_actions.clear();
    const std::vector<std::wstring>& entries = m_list->getEntries();
    for (std::size_t i = 0; i < entries.size(); ++i) {
        auto* entry = new QAction(toQString(RecentFileList::menuText(static_cast<int>(i), entries[i])), &m_window);
        entry->setObjectName(QStringLiteral("recentFile%1").arg(i + 1));
        entry->setData(commands::RECENT_FILE + static_cast<int>(i));
        // The path is captured by value because the list may change after the menu is built.
        // Exceptions are caught here so that they do not pass through Qt's signal delivery.
        QObject::connect(entry, &QAction::triggered, &m_window, [this, path = entries[i]] {
            try {
                open(path);
            } catch (...) {
                OstrelApplication::reportCurrentException(commands::RECENT_FILE);
            }
        });
        menu->insertAction(placeholder, entry);
        m_actions.push_back(entry);
    }
    // The list takes the placeholder's place; an empty list shows the placeholder, disabled.
    placeholder->setVisible(entries.empty());
}

void FrameRecentFiles::open(const std::wstring& path)
{
    // A refusal by the gate says nothing about the file, so the entry stays in the list.
    if (!m_mayOpen())
        return;
    if (!m_opener(path)) {
        // What cannot be opened any more leaves the list, as a stale entry would fail again.
        m_list->remove(path);
        updateMenu();
    }
}

} // namespace ostrel
