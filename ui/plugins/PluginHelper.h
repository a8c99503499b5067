#pragma once
// What a plug-in's scripts may ask of the program, as the object "plugin" of its script engine:
// docked views with its own pages, key bindings and tool bar buttons that run its commands, tools,
// and the preferences. Every method answers its error value (-1, 1, empty) and logs instead of
// throwing. A plug-in names files of its own folder only: a name that leads out of it is refused.

#include <QObject>
#include <QString>

namespace log4cpp {
class Category;
}

namespace ostrel {

class PluginHost;

class PluginHelper : public QObject {
    Q_OBJECT
public:
    // `host` outlives the helper.
    explicit PluginHelper(PluginHost& host);

    // A file dialog (save when the mode is "save"); the chosen path, or empty.
    Q_INVOKABLE QString browseFile(const QString& mode, const QString& filter, const QString& folder);
    // The program makes no objects of other programs for plug-ins: always null.
    Q_INVOKABLE QObject* createObject(const QString& programId);
    // Shift 4, Ctrl 8, Alt 16 in the modifiers; the key is a virtual-key code.
    Q_INVOKABLE void bindKey(int key, int modifiers, const QString& plugin, const QString& command);
    // 0, or -1 when the view cannot be made.
    Q_INVOKABLE int addView(const QString& viewName, const QString& plugin, const QString& source);
    // 0, or 1 on failure.
    Q_INVOKABLE int addTool(
        const QString& plugin, const QString& tool, const QString& scriptFile, const QString& iconFile);
    Q_INVOKABLE void addToolBarButton(const QString& plugin, const QString& command, const QString& iconFile,
        const QString& label, const QString& unused);
    // The page window of the named browser ("" for the main view), or null when there is none.
    Q_INVOKABLE QObject* browser(const QString& name);
    // A new item of that type (its class name) in the item, before the child at the index (at the
    // end when there is none); undoable. The new item, or null.
    Q_INVOKABLE QObject* addChild(int parentId, const QString& type, int index);
    // A window of its own showing a page of the plug-in ("index.html" when none is named); the
    // options are the plug-in's name, then "width=" and "height=" (500 each by default). 0.
    Q_INVOKABLE int showPopup(const QString& options, const QString& page);
    // Runs the script (of a whole function without parameters, its body) in the window's page; the
    // text of what it returns, or empty when it cannot run.
    Q_INVOKABLE QString execScript(QObject* window, const QString& script, const QString& unused);
    // The body of "function name() { ... }" (over any number of lines); any other script as it is.
    [[nodiscard]] static QString scriptBody(const QString& script);
    // 0 when stored, 1 otherwise.
    Q_INVOKABLE int setPreference(const QString& name, const QString& value);
    // The text preference, else the integer one as text ("0" for a name no page knows).
    Q_INVOKABLE QString getPreference(const QString& name);

    static log4cpp::Category& log;

private:
    PluginHost& m_host;
};

} // namespace ostrel
