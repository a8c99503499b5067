/*
 * Builds the window's actions from the command tables and joins them to handlers by command id.
 * Handlers are registered first, because an action becomes checkable when it is made and only if
 * its handler has a ticked state. The menus and accelerators come next, then the tool bar, which
 * reuses their actions. A triggered action goes to the window's runner, while run() calls the
 * handler itself.
 */
#include "ui/shell/FrameCommands.h"

#include "ui/shell/CommandTable.h"
#include "ui/shell/OstrelApplication.h"
#include "ui/shell/ToolBarIcons.h"
#include "ui/toolkit/QtText.h"

#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>

#include <string>

namespace ostrel {

FrameCommands::FrameCommands(QMainWindow& window, Runner runner)
    : m_window(window)
    , m_runner(std::move(runner))
{
}

void FrameCommands::on(int id, std::function<void()> run, std::function<bool()> enabled, std::function<bool()> checked)
{
    // Registering an id again replaces its handler. An empty `enabled` means always available, an
    // empty `checked` means no tick.
    m_handlers[id] = Handler { std::move(run), std::move(enabled), std::move(checked) };
}

QAction* FrameCommands::action(int id) const
{
    const auto found = m_actions.find(id);
    return found == m_actions.end() ? nullptr : found->second;
}

std::optional<int> FrameCommands::commandOfViewKey(ViewKeyCommand key)
{
    switch (key) {
    case ViewKeyCommand::ReplayStep:
        return commands::REPLAY_CURRENT;
    case ViewKeyCommand::StartPlaying:
        return commands::PLAY;
    case ViewKeyCommand::ReplayItem:
        return commands::REPLAY_REQUEST;
    case ViewKeyCommand::Rewind:
        return commands::REWIND;
    case ViewKeyCommand::PlayNextItem:
        return commands::PLAY_SINGLE_REQUEST;
    case ViewKeyCommand::CaptureForm:
        return 32868; // Capture Form
    case ViewKeyCommand::CaptureMouseClick:
        return 32896; // the mouse-click capture
    }
    return std::nullopt;
}

void FrameCommands::createMenus()
{
    std::map<std::wstring, QMenu*> menus;
    std::map<std::wstring, QMenu*> submenus;
    for (const commands::MainMenuEntry& entry : commands::mainMenu()) {
        QMenu*& menu = menus[std::wstring(entry.menu)];
        if (!menu) {
            menu = m_window.menuBar()->addMenu(toQString(entry.menu));
            menu->setObjectName(toQString(entry.menu).remove(QLatin1Char('&')));
        }
        QMenu* target = menu;
        if (!entry.submenu.empty()) {
            // The key joins both titles, so submenus of the same name under two menus stay apart.
            QMenu*& submenu = submenus[std::wstring(entry.menu) + L"/" + std::wstring(entry.submenu)];
            if (!submenu)
                submenu = menu->addMenu(toQString(entry.submenu));
            target = submenu;
        }
        if (entry.id == commands::SEPARATOR) {
            target->addSeparator();
            continue;
        }
        auto* action = new QAction(toQString(entry.text), &m_window);
        target->addAction(action);
        m_actions.emplace(entry.id, action);
    }
    for (const commands::CommandKeys& keys : commands::effectiveAccelerators()) {
        // Indexing adds a null entry for an id no menu has, which the branch below fills.
        QAction*& action = m_actions[keys.id];
        if (!action) {
            // A command reached by its keys only: the action lives on the window itself.
            action = new QAction(&m_window);
            m_window.addAction(action);
        }
        QList<QKeySequence> sequences;
        for (const std::string_view key : keys.keys)
            sequences.append(QKeySequence(QString::fromLatin1(key.data(), static_cast<qsizetype>(key.size()))));
        action->setShortcuts(sequences);
    }
    for (auto& [id, action] : m_actions) {
        action->setObjectName(QStringLiteral("command%1").arg(id));
        action->setData(id);
        const auto handler = m_handlers.find(id);
        if (handler != m_handlers.end() && handler->second.checked)
            action->setCheckable(true);
        // Connects each action made so far, so this must run once and before the tool bar is
        // built; otherwise a trigger would reach the runner twice.
        QObject::connect(action, &QAction::triggered, &m_window, [this, id = id] { m_runner(id); });
    }
}

void FrameCommands::createToolBar(QToolBar* browserBar)
{
    // A row of its own above the address bar: 25 buttons would crowd the address box off.
    auto* toolBar = new QToolBar(QMainWindow::tr("Toolbar"), &m_window);
    toolBar->setObjectName(QStringLiteral("MainToolBar"));
    if (browserBar) {
        m_window.insertToolBar(browserBar, toolBar);
        // The break before the address bar pushes it onto the next row, leaving this one to the
        // buttons.
        m_window.insertToolBarBreak(browserBar);
    } else {
        m_window.addToolBar(toolBar);
    }
    for (const commands::ToolBarButton& button : commands::toolBar()) {
        QAction*& action = m_actions[button.id];
        // Such an action missed the loop at the end of createMenus(), so its name, id, tick and
        // connection are set here.
        if (!action) {
            // A command of the tool bar alone.
            action = new QAction(toQString(button.tip), &m_window);
            action->setObjectName(QStringLiteral("command%1").arg(button.id));
            action->setData(button.id);
            const auto handler = m_handlers.find(button.id);
            action->setCheckable(handler != m_handlers.end() && handler->second.checked);
            QObject::connect(action, &QAction::triggered, &m_window, [this, id = button.id] { m_runner(id); });
        }
        // The action is shared, so a command that is also in a menu gets the icon and tip there
        // too.
        action->setIcon(toolBarIcon(button.id, *m_window.style()));
        action->setToolTip(toQString(button.tip));
        toolBar->addAction(action);
    }
}

bool FrameCommands::run(int id)
{
    const auto handler = m_handlers.find(id);
    if (handler == m_handlers.end())
        return false;
    // Asked afresh, since the action's own state dates from the last updateStates() and a command
    // may arrive without its action.
    if (handler->second.enabled && !handler->second.enabled())
        return false;
    try {
        handler->second.run();
    } catch (...) {
        // Stays inside the catch block, where the exception is still current. A handler that threw
        // still counts as run, so the result is true.
        OstrelApplication::reportCurrentException(id);
    }
    return true;
}

void FrameCommands::updateStates()
{
    for (auto& [id, action] : m_actions) {
        const auto handler = m_handlers.find(id);
        const bool available = handler != m_handlers.end();
        // A command without a handler is greyed out.
        action->setEnabled(available && (!handler->second.enabled || handler->second.enabled()));
        // Setting the tick emits toggled, not triggered, so refreshing the states runs no command.
        if (available && handler->second.checked)
            action->setChecked(handler->second.checked());
    }
}

} // namespace ostrel
