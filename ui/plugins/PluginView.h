#pragma once
// A plug-in's docked view: a page of the plug-in's own folder, shown in a tab of a docking bar.
// The saved layout knows it by the plug-in's name.
//
// Once offered the plug-in's objects, every page of the plug-in's folder shown here has them as
// the window properties "ostrel" (the plug-in's automation object) and "plugin" (its helper), from
// before the page's own scripts run: their methods take the same arguments as in the plug-in's
// engine and give promises of their answers (the page cannot wait for the program). The view
// then shows no page from anywhere else (a link out of the folder is not followed), as that page
// would have them too. GUI thread only.

#include "ui/toolkit/CTabView.h"

#include <QPointer>
#include <QVariant>
#include <QWebEngineView>

#include <filesystem>
#include <memory>
#include <string>

class QWebChannel;

namespace ostrel {

class PluginHelper;

// What a plug-in page's channel publishes for one of the plug-in's objects: the object's own
// invokable methods called by name, with nothing of the object's properties (they would be read,
// and the items they lead to walked, when the page connects). An object a method answers comes
// to the page as the values of its plain properties; a page window ("name") given back to a
// method that takes an object is the browser window of that name.
class PluginChannelObject : public QObject {
    Q_OBJECT
public:
    // The target outlives this object or is deleted as a QObject.
    PluginChannelObject(QObject& target, QObject* parent);

    // The method's answer; null when the target has no such method for that many arguments.
    Q_INVOKABLE QVariant call(const QString& method, const QVariantList& arguments);

private:
    QPointer<QObject> m_target;
};

class PluginView : public QWebEngineView, public IPluginView {
    Q_OBJECT
public:
    explicit PluginView(std::wstring pluginName, QWidget* parent = nullptr);
    ~PluginView() override;

    [[nodiscard]] std::wstring getPluginName() const override { return m_pluginName; }
    void setPluginName(const std::wstring& name) override { m_pluginName = name; }

    // The pages of the folder get the objects from their next load on (the automation object
    // outlives the view or is deleted as a QObject; the helper is the view's own).
    void offer(QObject& automation, std::unique_ptr<PluginHelper> helper, const std::filesystem::path& folder);
    // Shows the file (a page of the plug-in's folder).
    void setSource(const std::filesystem::path& file);
    [[nodiscard]] const std::filesystem::path& source() const { return m_source; }
    // Runs the text as script of the page's window, as the page's own scripts run; a failure is
    // logged with the plug-in's name.
    void executeCommand(const std::wstring& command);

    // Whether the address is a file of the folder the objects were offered for.
    [[nodiscard]] bool isPluginPage(const QUrl& url) const;
    // Whether the page may go to the address: once the objects are offered, only to the folder's
    // pages (refusals logged).
    bool admit(const QUrl& url);

private:
    std::wstring m_pluginName;
    std::filesystem::path m_source;
    std::filesystem::path m_folder; // canonical; empty until offered
    QPointer<QWebChannel> m_channel;
    std::unique_ptr<PluginHelper> m_helper;
    QPointer<PluginChannelObject> m_automationChannel;
    QPointer<PluginChannelObject> m_helperChannel;
};

} // namespace ostrel
