/*
 * Sets up a script engine with two global objects, then evaluates text or whole files in it.
 * Because the same engine serves each run, globals left by one script are there for the next.
 * runFile only reads and decodes the file; run does the evaluating and turns an error value into
 * an exception.
 */
#include "ui/plugins/PluginScript.h"

#include "ui/automation/OstrelAutomation.h"
#include "ui/plugins/PluginHelper.h"
#include "base/GenericException.h"

#include <QFile>

namespace ostrel {

PluginScript::PluginScript(
    std::wstring name, std::filesystem::path folder, OstrelAutomation& automation, std::unique_ptr<PluginHelper> helper)
    : m_name(std::move(name))
    , m_folder(std::move(folder))
    , m_helper(std::move(helper))
{
    // Both objects belong to the program: the engine must never delete them.
    QJSEngine::setObjectOwnership(&automation, QJSEngine::CppOwnership);
    QJSEngine::setObjectOwnership(m_helper.get(), QJSEngine::CppOwnership);
    m_engine.installExtensions(QJSEngine::ConsoleExtension);
    QJSValue ostrel = m_engine.newQObject(&automation);
    QJSValue plugin = m_engine.newQObject(m_helper.get());
    m_engine.globalObject().setProperty(QStringLiteral("ostrel"), ostrel);
    m_engine.globalObject().setProperty(QStringLiteral("plugin"), plugin);
}

// Defined here because the header only declares PluginHelper. Members go in reverse order, so the
// engine is gone before the helper it refers to.
PluginScript::~PluginScript() = default;

QString PluginScript::run(const QString& text, const QString& source)
{
    const QJSValue value = m_engine.evaluate(text, source);
    if (value.isError())
        throw GenericException(L"%s:%d: %s", source.toStdWString(),
            value.property(QStringLiteral("lineNumber")).toInt(), value.toString().toStdWString());
    // Without this test a script with no value would answer the text "undefined".
    return value.isUndefined() ? QString() : value.toString();
}

QString PluginScript::runFile(const std::filesystem::path& file)
{
    QFile input(QString::fromStdString(file.string()));
    if (!input.open(QIODevice::ReadOnly))
        throw GenericException(L"Unable to read %s: %s", file.wstring(), input.errorString().toStdWString());
    // Errors name the script by its file name alone, without the folder.
    return run(QString::fromUtf8(input.readAll()), QString::fromStdString(file.filename().string()));
}

} // namespace ostrel
