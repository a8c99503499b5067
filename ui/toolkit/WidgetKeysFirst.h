#pragma once
// Gives a widget's own key actions (shortcut context Qt::WidgetShortcut) the keys they share
// with the window's actions while the widget has the focus. Qt does not prefer the narrower
// context: two enabled actions on one key are ambiguous and neither runs. Installed as the
// widget's event filter, this claims such a key before the shortcuts are looked up and triggers
// the widget's action with it; every other key goes the usual way. GUI thread.

#include <QObject>

class QAction;
class QKeyEvent;
class QWidget;

namespace ostrel {

class WidgetKeysFirst : public QObject {
public:
    // Filters the widget's events; a child of it.
    explicit WidgetKeysFirst(QWidget& widget);

    // The widget's enabled action of its own on that key, or null.
    [[nodiscard]] QAction* actionFor(const QKeyEvent& key) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget& m_widget;
};

} // namespace ostrel
