/*
 * Shows a plug-in's pages and joins them to two program objects through a web channel. offer()
 * publishes a wrapper for each object and injects a script that gives the page matching functions;
 * a call there travels over the channel to PluginChannelObject::call, which invokes the method by
 * name and sends the answer back. Navigation passes through the page class to admit() and
 * isPluginPage(), which compare addresses with the folder set by offer(). executeCommand() goes
 * the other way, from the program into the page. Both directions answer asynchronously.
 */
#include "ui/plugins/PluginView.h"

#include "ui/plugins/PluginBrowserWindow.h"
#include "ui/plugins/PluginHelper.h"
#include "ui/automation/InvokeByName.h"
#include "base/Logging.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QUrl>
#include <QWebChannel>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>

#include <algorithm>
#include <memory>
#include <vector>

namespace ostrel {

namespace {

log4cpp::Category& pluginViewLog = logCategory("PluginView");
log4cpp::Category& pluginCommandLog = logCategory("CPluginHelper");

const QString pluginObjectsScript = QStringLiteral("PluginObjects");

// The page tells the view where each of its documents comes from before it is made.
class PluginViewPage : public QWebEnginePage {
public:
    PluginViewPage(PluginView& view)
        : QWebEnginePage(&view)
        , m_view(view)
    {
    }

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType, bool isMainFrame) override
    {
        if (isMainFrame)
            return m_view.admit(url);
        // Applies only while the view itself shows a page of the folder. Before offer() the folder
        // is empty, so isPluginPage() is false for the outer page and frames are not restricted.
        if (m_view.isPluginPage(m_view.url()) && !m_view.isPluginPage(url)) {
            // A frame of a plug-in's page may reach the page's channel: it shows the folder's pages
            // only.
            logWarn(pluginViewLog, L"A frame of plugin %s may show pages of its own folder only, not %s",
                m_view.getPluginName(), url.toString().toStdWString());
            return false;
        }
        return true;
    }

private:
    PluginView& m_view;
};

// The names of the invokable methods the object's own class adds, as a JSON array.
QString pluginMethodNames(const QMetaObject& meta)
{
    // Compact JSON is also a valid JavaScript array literal, so it can be put straight into the
    // injected source.
    return QString::fromUtf8(
        QJsonDocument(QJsonArray::fromStringList(invokableNames(meta))).toJson(QJsonDocument::Compact));
}

// Puts "ostrel" and "plugin" on the window: each method a function whose promise the channel's
// answer resolves.
QString pluginObjectsSource(const QObject& automation, const QObject& helper)
{
    QFile channelScript(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
    if (!channelScript.open(QIODevice::ReadOnly))
        logError(pluginViewLog, L"The web channel's script cannot be read: plugin pages get no objects");
    // The arg() call binds to the last literal only, so a percent sign in the channel's own script
    // is never taken for a placeholder. In the page, the functions exist at once, while "ready"
    // resolves when the channel has connected: a call made earlier waits for it instead of
    // failing. Without a transport the script leaves before defining anything.
    return QStringLiteral("(function () {\n"
                          "if (typeof qt === 'undefined' || !qt.webChannelTransport) return;\n")
        + QString::fromUtf8(channelScript.readAll())
        + QStringLiteral(
            "\nvar ready = new Promise(function (resolve) {\n"
            "  new QWebChannel(qt.webChannelTransport, function (channel) { resolve(channel.objects); });\n"
            "});\n"
            "function offered(name, methods) {\n"
            "  var object = {};\n"
            "  methods.forEach(function (method) {\n"
            "    object[method] = function () {\n"
            "      var args = Array.prototype.slice.call(arguments);\n"
            "      return ready.then(function (objects) {\n"
            "        return new Promise(function (resolve) {\n"
            "          objects[name].call(method, args, resolve);\n"
            "        });\n"
            "      });\n"
            "    };\n"
            "  });\n"
            "  return Object.freeze(object);\n"
            "}\n"
            "window.ostrel = offered('ostrel', %1);\n"
            "window.plugin = offered('plugin', %2);\n"
            "})();\n")
              .arg(pluginMethodNames(*automation.metaObject()), pluginMethodNames(*helper.metaObject()));
}

// The text as a JavaScript string literal.
QString pluginScriptLiteral(const std::wstring& text)
{
    // JSON does the escaping of quotes, backslashes and line breaks. The text is wrapped in an
    // array because a QJsonDocument holds an array or object at its top; the brackets are then cut
    // off: a"b becomes ["a\"b"], then "a\"b".
    const QString array
        = QString::fromUtf8(QJsonDocument(QJsonArray { QString::fromStdWString(text) }).toJson(QJsonDocument::Compact));
    return array.mid(1, array.size() - 2);
}

} // namespace

PluginChannelObject::PluginChannelObject(QObject& target, QObject* parent)
    : QObject(parent)
    , m_target(&target)
{
}

QVariant PluginChannelObject::call(const QString& method, const QVariantList& arguments)
{
    // The target may have been deleted while the page still holds its functions; the call then
    // answers null.
    if (!m_target)
        return {};
    // A page window ("name") given back where a method takes an object is the browser window of that name.
    const auto window = [](const QVariant& value, std::vector<std::unique_ptr<QObject>>& made) -> QObject* {
        const QVariantMap named = value.toMap();
        if (!named.contains(QStringLiteral("name")))
            return nullptr;
        // The vector owns the new window object, so the raw pointer returned is good only as long
        // as the vector keeps it.
        made.push_back(std::make_unique<PluginBrowserWindow>(named.value(QStringLiteral("name")).toString()));
        return made.back().get();
    };
    // The optional tells a missing method (none) from a method that ran and answered an empty
    // value.
    if (const std::optional<QVariant> answer = invokeByName(*m_target, method, arguments, window))
        return plainAnswer(*answer);
    logWarn(pluginViewLog, L"A plugin page called %s with %d arguments, which the program does not offer",
        method.toStdWString(), static_cast<int>(arguments.size()));
    return {};
}

PluginView::PluginView(std::wstring pluginName, QWidget* parent)
    : QWebEngineView(parent)
    , m_pluginName(std::move(pluginName))
{
    setObjectName(QStringLiteral("Plugin"));
    setPage(new PluginViewPage(*this));
}

// The helper is destroyed with the members, before the channel objects, which are children of the
// view; their QPointer to it is null by then.
PluginView::~PluginView() = default;

void PluginView::offer(QObject& automation, std::unique_ptr<PluginHelper> helper, const std::filesystem::path& folder)
{
    std::error_code error;
    m_folder = std::filesystem::weakly_canonical(folder, error);
    // An empty folder matches no address, so after a failure here admit() refuses every page
    // instead of letting all through.
    if (error)
        m_folder.clear();
    if (!m_channel)
        m_channel = new QWebChannel(this);
    // On a repeated offer the old wrappers go first: they refer to the helper replaced below, and
    // their names must be free before the new ones are registered.
    for (PluginChannelObject* earlier : { m_automationChannel.data(), m_helperChannel.data() }) {
        if (earlier) {
            m_channel->deregisterObject(earlier);
            delete earlier;
        }
    }
    m_helper = std::move(helper);
    m_automationChannel = new PluginChannelObject(automation, this);
    m_helperChannel = new PluginChannelObject(*m_helper, this);
    m_channel->registerObject(QStringLiteral("ostrel"), m_automationChannel);
    m_channel->registerObject(QStringLiteral("plugin"), m_helperChannel);
    // The channel's transport must be in the same script world as the injected script and the
    // page's own scripts, or they would not see it.
    page()->setWebChannel(m_channel, QWebEngineScript::MainWorld);
    QWebEngineScriptCollection& scripts = page()->scripts();
    // Scripts of the same name add up in the collection, so a second offer would otherwise inject
    // both the old and the new source.
    for (const QWebEngineScript& earlier : scripts.find(pluginObjectsScript))
        scripts.remove(earlier);
    QWebEngineScript script;
    script.setName(pluginObjectsScript);
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(QWebEngineScript::MainWorld);
    script.setRunsOnSubFrames(false);
    script.setSourceCode(pluginObjectsSource(automation, *m_helper));
    scripts.insert(script);
}

bool PluginView::isPluginPage(const QUrl& url) const
{
    if (m_folder.empty() || !url.isLocalFile())
        return false;
    std::error_code error;
    // Resolving links and ".." first means that a link inside the folder counts by where it leads.
    const std::filesystem::path file
        = std::filesystem::weakly_canonical(std::filesystem::path(url.toLocalFile().toStdString()), error);
    if (error)
        return false;
    // Compares whole path components, not characters: for the folder /p/foo, the file
    // /p/foo/a.html matches with "a.html" left over, while /p/foobar/a.html stops at "foobar". The
    // second test leaves out the folder itself, where nothing is left over.
    const auto [end, at] = std::mismatch(m_folder.begin(), m_folder.end(), file.begin(), file.end());
    return end == m_folder.end() && at != file.end();
}

bool PluginView::admit(const QUrl& url)
{
    // The channel is made by the first offer() and then kept, so until that call any address is
    // admitted.
    if (!m_channel || isPluginPage(url))
        return true;
    // The page would have the plug-in's objects: the view shows the folder's pages only.
    logWarn(pluginViewLog, L"The view of plugin %s shows pages of its own folder only, not %s", m_pluginName,
        url.toString().toStdWString());
    return false;
}

void PluginView::setSource(const std::filesystem::path& file)
{
    m_source = file;
    load(QUrl::fromLocalFile(QString::fromStdString(file.string())));
}

void PluginView::executeCommand(const std::wstring& command)
{
    logInfo(pluginViewLog, L"Executing command %s in plugin %s", command, m_pluginName);
    // Run as the page's own scripts run (its functions are global); what it throws comes back.
    const QString script = QStringLiteral("(function () { try { (0, eval)(%1); return ''; } "
                                          "catch (e) { return String(e) || 'error'; } })()")
                               .arg(pluginScriptLiteral(command));
    // The answer comes after this function has returned, hence the copies of both names. Qt may
    // also call back with an invalid value while the page is being destroyed; the QPointer test
    // keeps that from being logged as a failed command.
    page()->runJavaScript(script, QWebEngineScript::MainWorld,
        [plugin = m_pluginName, command, view = QPointer<PluginView>(this)](const QVariant& failure) {
            if (!view)
                return;
            if (!failure.isValid())
                logError(pluginCommandLog, L"Plugin command %s.%s failed with error: %s", plugin, command,
                    std::wstring(L"the page did not run it"));
            else if (!failure.toString().isEmpty())
                logError(pluginCommandLog, L"Plugin command %s.%s failed with error: %s", plugin, command,
                    failure.toString().toStdWString());
        });
}

} // namespace ostrel
