#pragma once
// One plug-in's script engine: its start script, its tools' scripts and the commands of its
// buttons and keys run here, with the program's automation object as "ostrel" and the plug-in's
// helper as "plugin". The functions a script defines stay for the commands
// that run later. A script that throws, or does not compile, ends with a GenericException naming
// the file and line. GUI thread only.

#include <QJSEngine>

#include <filesystem>
#include <memory>
#include <string>

namespace ostrel {

class OstrelAutomation;
class PluginHelper;

class PluginScript {
public:
    // `automation` must outlive the engine; the helper is the engine's own.
    PluginScript(std::wstring name, std::filesystem::path folder, OstrelAutomation& automation,
        std::unique_ptr<PluginHelper> helper);
    PluginScript(const PluginScript&) = delete;
    PluginScript& operator=(const PluginScript&) = delete;
    ~PluginScript();

    // Runs the text; `source` names it in errors. The script's value as text.
    QString run(const QString& text, const QString& source);
    // Reads a file of the plug-in's folder (UTF-8) and runs it.
    QString runFile(const std::filesystem::path& file);

    [[nodiscard]] const std::wstring& name() const { return m_name; }
    [[nodiscard]] const std::filesystem::path& folder() const { return m_folder; }

private:
    std::wstring m_name;
    std::filesystem::path m_folder;
    std::unique_ptr<PluginHelper> m_helper;
    QJSEngine m_engine;
};

} // namespace ostrel
