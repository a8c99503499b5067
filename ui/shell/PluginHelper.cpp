/*
 * Carries plug-in calls to the PluginHost, converting between Qt strings and the wide strings the
 * host takes. Key bindings, views, tools, toolbar buttons and preferences are all left to the
 * host, and its results are handed back. Only the file dialogs and the refusal to create objects
 * are dealt with here.
 */
#include "ui/shell/PluginHelper.h"

#include "ui/shell/MainFrame.h"
#include "ui/shell/PluginHost.h"
#include "base/Logging.h"

#include <QFileDialog>

#include <log4cpp/Category.hh>

namespace ostrel {

log4cpp::Category& PluginHelper::log = logCategory("CPluginHelper");

namespace {

std::wstring text(const QString& value) { return value.toStdWString(); }

// "Text Files (*.txt)|*.txt|All Files (*.*)|*.*|" as a file dialog's filter.
QString dialogFilter(const QString& filter)
{
    // The closing "|" leaves an empty last part: the default filter splits into three parts, of
    // which the first two make a pair.
    const QStringList parts
        = (filter.isEmpty() ? QStringLiteral("All Files (*.*)|*.*|") : filter).split(QLatin1Char('|'));
    QStringList filters;
    // Parts are taken as label and pattern, and one without a partner is dropped.
    // "Web|*.htm;*.html|" becomes "Web (*.htm *.html)", since Qt separates patterns by spaces.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2)
        filters << parts[i] + QStringLiteral(" (") + QString(parts[i + 1]).replace(QLatin1Char(';'), QLatin1Char(' '))
                + QLatin1Char(')');
    return filters.join(QStringLiteral(";;"));
}

} // namespace

PluginHelper::PluginHelper(PluginHost& host)
    : m_host(host)
{
}

QString PluginHelper::browseFile(const QString& mode, const QString& filter, const QString& folder)
{
    // Any mode other than "save" opens an existing file. A cancelled dialog gives an empty string.
    if (mode == QLatin1String("save"))
        return QFileDialog::getSaveFileName(&m_host.frame(), QString(), folder, dialogFilter(filter));
    return QFileDialog::getOpenFileName(&m_host.frame(), QString(), folder, dialogFilter(filter));
}

QObject* PluginHelper::createObject(const QString& programId)
{
    // No program id is looked up: each call logs this error and returns null, so callers must
    // expect null.
    logError(log, L"Unable to identify CLSID for control %s: error 0x%x", text(programId), 0x800401f3U);
    return nullptr;
}

void PluginHelper::bindKey(int key, int modifiers, const QString& plugin, const QString& command)
{
    m_host.bindKey(key, modifiers, text(plugin), text(command));
}

int PluginHelper::addView(const QString& viewName, const QString& plugin, const QString& source)
{
    return m_host.addView(text(viewName), text(plugin), text(source));
}

int PluginHelper::addTool(
    const QString& plugin, const QString& tool, const QString& scriptFile, const QString& iconFile)
{
    return m_host.addTool(text(plugin), text(tool), text(scriptFile), text(iconFile));
}

// The unnamed last argument is accepted but ignored.
void PluginHelper::addToolBarButton(
    const QString& plugin, const QString& command, const QString& iconFile, const QString& label, const QString&)
{
    m_host.addToolBarButton(text(plugin), text(command), text(iconFile), text(label));
}

int PluginHelper::setPreference(const QString& name, const QString& value)
{
    return m_host.setPreference(text(name), text(value));
}

QString PluginHelper::getPreference(const QString& name)
{
    return QString::fromStdWString(m_host.getPreference(text(name)));
}

} // namespace ostrel
