/*
 * Carries a plug-in script's calls over to the host and the open document, turning Qt strings into
 * wide strings on the way in and results into script values on the way out. Keys, views, tools,
 * buttons and preferences go straight to the host, while browsers, new items and page scripts are
 * handled here on the window's document. A script first asks for a browser window and later passes
 * that object back to have a script run in it; the two steps share only the browser's name, so the
 * browser is searched for both times.
 */
#include "ui/plugins/PluginHelper.h"

#include "ui/automation/ItemAutomation.h"
#include "ui/plugins/PluginBrowserWindow.h"
#include "ui/plugins/PluginHost.h"
#include "ui/plugins/PluginWindow.h"
#include "app/shell/DocumentHints.h"
#include "app/tree/DeleteUndo.h"
#include "core/archive/Persistent.h"
#include "core/browser/Browser.h"
#include "core/browser/PageCapability.h"
#include "core/engine/PlayDocument.h"
#include "core/model/ScriptItem.h"
#include "core/model/Undo.h"
#include "base/GenericException.h"
#include "base/Logging.h"
#include "base/Text.h"

#include <QFileDialog>
#include <QMainWindow>
#include <QRegularExpression>

#include <log4cpp/Category.hh>

namespace ostrel {

log4cpp::Category& PluginHelper::log = logCategory("CPluginHelper");

namespace {

std::wstring pluginText(const QString& value) { return value.toStdWString(); }

// "Text Files (*.txt)|*.txt|All Files (*.*)|*.*|" as a file dialog's filter.
QString dialogFilter(const QString& filter)
{
    // The text is read as pairs of label and pattern. The example above splits into five parts,
    // the last one empty after the closing bar; pairs start at 0 and 2, and at 4 the loop ends
    // because no partner follows. A label left without a pattern is dropped in the same way.
    const QStringList parts
        = (filter.isEmpty() ? QStringLiteral("All Files (*.*)|*.*|") : filter).split(QLatin1Char('|'));
    QStringList filters;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2)
        filters << parts[i] + QStringLiteral(" (") + QString(parts[i + 1]).replace(QLatin1Char(';'), QLatin1Char(' '))
                + QLatin1Char(')');
    // Qt parts filters at ";;" and the patterns within one at spaces, hence the replaced
    // semicolons: "Web|*.htm;*.html|" becomes "Web (*.htm *.html)".
    return filters.join(QStringLiteral(";;"));
}

} // namespace

PluginHelper::PluginHelper(PluginHost& host)
    : m_host(host)
{
}

QString PluginHelper::browseFile(const QString& mode, const QString& filter, const QString& folder)
{
    // The comparison is exact, so "Save" or an empty mode gets the open dialog, which accepts
    // existing files only. The save dialog also takes a name that does not exist yet. Cancelling
    // either one gives a null string.
    if (mode == QLatin1String("save"))
        return QFileDialog::getSaveFileName(&m_host.window().mainWindow(), QString(), folder, dialogFilter(filter));
    return QFileDialog::getOpenFileName(&m_host.window().mainWindow(), QString(), folder, dialogFilter(filter));
}

QObject* PluginHelper::createObject(const QString& programId)
{
    // No program id names a class here: there is no registry of automation classes to look it up
    // in, and starting whatever service a plug-in names on the session bus would run programs the
    // user never chose. Every id is reported as one that names no class (0x800401f3, an invalid
    // class string), and the plug-in gets null, as for an unknown id.
    logError(log, L"Unable to identify CLSID for control %s: error 0x%x", pluginText(programId), 0x800401f3U);
    return nullptr;
}

void PluginHelper::bindKey(int key, int modifiers, const QString& plugin, const QString& command)
{
    m_host.bindKey(key, modifiers, pluginText(plugin), pluginText(command));
}

int PluginHelper::addView(const QString& viewName, const QString& plugin, const QString& source)
{
    return m_host.addView(pluginText(viewName), pluginText(plugin), pluginText(source));
}

int PluginHelper::addTool(
    const QString& plugin, const QString& tool, const QString& scriptFile, const QString& iconFile)
{
    return m_host.addTool(pluginText(plugin), pluginText(tool), pluginText(scriptFile), pluginText(iconFile));
}

void PluginHelper::addToolBarButton(
    const QString& plugin, const QString& command, const QString& iconFile, const QString& label, const QString&)
{
    m_host.addToolBarButton(pluginText(plugin), pluginText(command), pluginText(iconFile), pluginText(label));
}

QObject* PluginHelper::browser(const QString& name)
{
    // Null and empty differ here: null is turned away at once, while "" goes on to the lookup as
    // the main view's name.
    if (name.isNull())
        return nullptr;
    try {
        if (!m_host.window().playDocument().findBrowser(pluginText(name)))
            return nullptr;
        // Made without a parent, so that Qt's script engine, which takes over parentless objects
        // returned by invokable methods, can collect it when the script lets go of it.
        return new PluginBrowserWindow(name);
    } catch (const std::exception& error) {
        logError(log, L"Filed to retrieve browser object: %s", error.what());
        return nullptr;
    }
}

QObject* PluginHelper::addChild(int parentId, const QString& type, int index)
{
    logInfo(log, L"adding child of type %s to parent %d at index %d", pluginText(type), parentId, index);
    PlayDocument& document = m_host.window().playDocument();
    // Ids are looked up in the open document's script at each call, so an id kept by the plug-in
    // after its item was deleted ends in the null answer below.
    ScriptItem* parent = document.getScript()->find(parentId);
    if (!parent) {
        logError(log, L"Cannot add new child: Invalid parent item %d specified", parentId);
        return nullptr;
    }
    std::unique_ptr<Persistent> made = ClassRegistry::create(type.toStdString());
    // The registry can make classes that are no script items, and it may give nothing at all; the
    // cast turns both into null. Until it has passed, the unique pointer still owns the object and
    // deletes it on return.
    if (!dynamic_cast<ScriptItem*>(made.get())) {
        logError(log, L"Unable to create item of type %s : type is not known or is not a valid Script item",
            pluginText(type));
        return nullptr;
    }
    // The check above makes the static cast valid. Releasing inside the constructor call hands the
    // object from one owner to the next, so it is never held by two.
    std::unique_ptr<ScriptItem> item(static_cast<ScriptItem*>(made.release()));
    item->setDocument(&document);
    const auto& children = parent->getSubItems();
    // With three children, index 1 puts the item before the second one, while -1 and 3 both put it
    // at the end. Ownership passes to the parent in either case, so only the returned pointer may
    // be used from here on.
    ScriptItem* added = index >= 0 && static_cast<std::size_t>(index) < children.size()
        ? parent->insertBefore(std::move(item), children[static_cast<std::size_t>(index)].get())
        : parent->addItem(std::move(item));
    // The undo step of an addition is a deletion. It names the item by id, taken from the item
    // that now stands in the tree.
    document.addUndo(std::unique_ptr<Undo>(std::make_unique<DeleteUndo>(added->getId(), Undo::Chained::No)));
    // The tree shows the new item at once, its parent's node opened.
    document.updateViews(hints::ITEM_ADDED, added);
    return ItemAutomation::of(document, added);
}

int PluginHelper::showPopup(const QString& options, const QString& page)
{
    try {
        // A page the host cannot find comes back as an exception. It ends as a warning in the log,
        // and the script gets 0 all the same.
        m_host.showPopup(pluginText(options), pluginText(page));
    } catch (const GenericException& error) {
        logWarn(log, L"%s", error.getMessage());
    }
    return 0;
}

QString PluginHelper::scriptBody(const QString& script)
{
    // Across lines: a plug-in hands whole functions over as they are written.
    static const QRegularExpression function(QStringLiteral("function [a-zA-Z]+\\(\\)\\s*\\{(.*)\\}$"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    // The body runs to the last brace of the text, so inner blocks stay whole: "function go() { if
    // (a) { b(); } }" gives " if (a) { b(); } ". A parameter, a digit in the name or a semicolon
    // after the last brace prevents the match, and the script is then returned unchanged.
    const QRegularExpressionMatch match = function.match(script);
    return match.hasMatch() ? match.captured(1) : script;
}

// The body becomes that of a function called at once, and its value is made text: "return 6 * 7;"
// answers "42", a body without a return answers empty. The line break before the closing brace
// matters, since a script ending in a "//" comment would otherwise comment out the brace.
QString PluginHelper::execScript(QObject* window, const QString& script, const QString&)
{
    try {
        // Refusals are thrown inside the try block, so each takes the same way out as an error
        // from the page: one log entry and an empty answer.
        if (!window)
            throw GenericException(std::wstring(L"null window provided"));
        const auto* target = qobject_cast<PluginBrowserWindow*>(window);
        if (!target)
            throw GenericException(std::wstring(L"provided target object is not a window"));
        Browser* browser = m_host.window().playDocument().findBrowser(pluginText(target->name()));
        // A browser that has gone and one that offers no page scripting look alike from here on;
        // both give null.
        auto* scripts = browser ? browser->as<PageCapability>() : nullptr;
        if (!scripts)
            throw GenericException(std::wstring(L"provided window does not contain valid HTML document"));
        // The function's value as text, handed straight back: no page gets the program's calls for it.
        const std::wstring wrapped = L"((value) => value === undefined || value === null ? '' : String(value))("
                                     L"(function() {  "
            + pluginText(scriptBody(script)) + L"\n})())";
        // No result from the page is turned into empty text too, so a script cannot tell it from a
        // function that returned nothing.
        return QString::fromStdWString(scripts->evaluateText({}, wrapped).value_or(std::wstring()));
    } catch (const GenericException& error) {
        logError(log, L"Unable to execute script in window: %s", error.getMessage());
    } catch (const std::exception& error) {
        logError(log, L"Unable to execute script in window: %s", error.what());
    }
    return {};
}

int PluginHelper::setPreference(const QString& name, const QString& value)
{
    return m_host.setPreference(pluginText(name), pluginText(value));
}

QString PluginHelper::getPreference(const QString& name)
{
    return QString::fromStdWString(m_host.getPreference(pluginText(name)));
}

} // namespace ostrel
