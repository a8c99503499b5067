/*
 * Handles a key in two passes through the event filter: accepting the ShortcutOverride makes Qt
 * deliver a KeyPress, and that one triggers the action. Each pass asks actionFor again, so an
 * action disabled in between no longer runs.
 */
#include "ui/toolkit/WidgetKeysFirst.h"

#include <QAction>
#include <QKeyEvent>
#include <QKeySequence>
#include <QWidget>

namespace ostrel {

WidgetKeysFirst::WidgetKeysFirst(QWidget& widget)
    : QObject(&widget)
    , m_widget(widget)
{
    widget.installEventFilter(this);
}

QAction* WidgetKeysFirst::actionFor(const QKeyEvent& key) const
{
    // Qt marks numeric keypad keys with this modifier; left in, a keypad 5 would not match a
    // shortcut on plain 5.
    const Qt::KeyboardModifiers modifiers = key.modifiers() & ~Qt::KeypadModifier;
    const QKeySequence pressed(QKeyCombination(modifiers, static_cast<Qt::Key>(key.key())));
    for (QAction* action : m_widget.actions()) {
        if (!action->isEnabled() || action->shortcutContext() != Qt::WidgetShortcut)
            continue;
        for (const QKeySequence& shortcut : action->shortcuts())
            if (shortcut.matches(pressed) == QKeySequence::ExactMatch)
                return action;
    }
    return nullptr;
}

bool WidgetKeysFirst::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == &m_widget && (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress)) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (QAction* action = actionFor(*key)) {
            // Claimed: the key comes to the widget as a key press instead of a shortcut.
            event->accept();
            if (event->type() == QEvent::KeyPress)
                action->trigger();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace ostrel
