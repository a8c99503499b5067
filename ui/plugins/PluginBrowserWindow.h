#pragma once
// A browser's page window as a plug-in's script holds it ("plugin.browser(name)"): it names the
// browser and is looked up at each use, so a window kept after its browser went leads nowhere.
// Scripts run in it through "plugin.execScript".

#include <QObject>
#include <QString>

namespace ostrel {

class PluginBrowserWindow : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString name READ name CONSTANT)
public:
    explicit PluginBrowserWindow(QString browserName);

    [[nodiscard]] const QString& name() const { return m_name; }

private:
    QString m_name;
};

} // namespace ostrel
