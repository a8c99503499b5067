#pragma once
// The user's built-in variables: variables every script has without defining them, kept per user
// in "variables.xml" in the application-data folder and copied into each document. Without the
// file there are two automatic variables, "jsessionid" and "VIEWSTATE"; the file is written only
// when the user applies the "Variables" preference page.
//
// User-interface thread only (loaded during start-up, changed by the preference page).

#include "app/shell/VariablesFile.h"

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>

namespace ostrel {

class Variable;

inline constexpr std::wstring_view VARIABLES_FILE_NAME = L"variables.xml";
// A file that could not be read completely is kept under this suffix when it is replaced.
inline constexpr std::wstring_view VARIABLES_BACKUP_SUFFIX = L".bak";
inline constexpr std::wstring_view LOAD_BUILT_IN_VARIABLES_ERROR = L"Unable to load built in variables: %s";
inline constexpr std::wstring_view SAVE_BUILT_IN_VARIABLES_ERROR = L"Unable to save built in variables: %s";

class BuiltInVariables {
public:
    // By name, ordered by case-sensitive comparison; the owner of the variables.
    using Map = std::map<std::wstring, std::shared_ptr<Variable>>;

    enum class LoadOutcome {
        Loaded, // the whole file was read
        Defaults, // there was no readable file: the two default variables
        Damaged, // the file is damaged: the variables before the damage; the error was logged
    };

    // Works on `file`; defaultFilePath() for the program.
    explicit BuiltInVariables(std::filesystem::path file);
    // The application-data folder + "/variables.xml".
    [[nodiscard]] static std::filesystem::path defaultFilePath();

    // Replaces the map by the file's variables (each marked as built in; a later one of a name
    // replaces an earlier one), or by the two defaults when the file cannot be read. A damaged
    // file logs "Unable to load built in variables: %s" as an error (category "COstrelApp").
    LoadOutcome load();
    // Writes the map, in map order, creating the folder when missing. The file is replaced whole
    // (a failed save leaves the old file) and readable by the user only, since masked values are
    // stored in it. A file the last load() could not read completely is first copied beside it
    // (VARIABLES_BACKUP_SUFFIX); when that copy fails nothing is written. A failure logs "Unable to
    // save built in variables: %s" as an error (category "VariablesPreferencesDlg") and returns
    // false; the map keeps its state either way.
    bool save();

    [[nodiscard]] Map& getVariables() { return m_variables; }
    [[nodiscard]] const Map& getVariables() const { return m_variables; }
    [[nodiscard]] const std::filesystem::path& getFilePath() const { return m_file; }
    // The message of the last failed load() or save(); empty after a success.
    [[nodiscard]] const std::wstring& getLastError() const { return m_lastError; }

    // The two variables every user has until the file is first written.
    [[nodiscard]] static Map makeDefaults();
    // A variable's stored form and back; the variable made is marked as built in.
    [[nodiscard]] static BuiltInVariableRecord toRecord(const Variable& variable);
    [[nodiscard]] static std::shared_ptr<Variable> fromRecord(const BuiltInVariableRecord& record);

private:
    void writeFile();

    std::filesystem::path m_file;
    Map m_variables;
    std::wstring m_lastError;
    // The file exists but the last load() did not read all of it: keep a copy before replacing it.
    bool m_keepOldFile = false;
};

} // namespace ostrel
