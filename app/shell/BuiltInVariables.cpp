/*
 * Keeps the user's built-in variables in a map by name and stores them as an archive file. load
 * fills the map from the file, or with two defaults when the file can't be opened, and save writes
 * the map back. The two share m_keepOldFile: load leaves it set when a file exists but was not
 * read to its end, and the next save then copies that file aside before replacing it.
 */
#include "app/shell/BuiltInVariables.h"

#include "base/GenericException.h"
#include "base/Logging.h"
#include "base/MiscFiles.h"
#include "core/model/MiscFolders.h"
#include "core/model/Variable.h"

#include <fstream>
#include <sstream>
#include <unistd.h>

namespace ostrel {

namespace {

// The start-up and the preference page log these, under their own class names.
log4cpp::Category& loadLog = logCategory("COstrelApp");
log4cpp::Category& saveLog = logCategory("VariablesPreferencesDlg");

// Makes a variable without a value, whose expression has one capture group around the text wanted.
std::shared_ptr<Variable> makeAutomatic(std::wstring name, std::wstring expression)
{
    auto variable = std::make_shared<Variable>();
    variable->setName(std::move(name));
    variable->setAutoVariableExpression(std::move(expression));
    variable->setIsAutoVariable(true);
    variable->setAutoLink(true);
    return variable;
}

} // namespace

BuiltInVariables::BuiltInVariables(std::filesystem::path file)
    : m_file(std::move(file))
{
}

std::filesystem::path BuiltInVariables::defaultFilePath()
{
    return std::filesystem::path(MiscUtils::getUserAppDataDir()) / VARIABLES_FILE_NAME;
}

BuiltInVariables::Map BuiltInVariables::makeDefaults()
{
    Map defaults;
    // The first expression finds "AB_1-9" in "/a;jsessionid=AB_1-9?x=1", stopping at the question
    // mark; the second takes everything up to the closing quote. Both groups also match empty
    // text.
    for (auto variable : { makeAutomatic(std::wstring(JSESSIONID_VARIABLE), L";jsessionid=([-_0-9A-Za-z]*)"),
             makeAutomatic(std::wstring(VIEWSTATE_VARIABLE), L"name=\"__VIEWSTATE\" value=\"([^\"]*)\"") }) {
        const std::wstring name = variable->getName();
        defaults.emplace(name, std::move(variable));
    }
    return defaults;
}

BuiltInVariableRecord BuiltInVariables::toRecord(const Variable& variable)
{
    // The values are positional, so their order must follow that of the record's fields.
    return { variable.getName(), variable.getValue(), variable.getAutoVariableExpression(), variable.getAutoLink(),
        variable.getObfuscateValues(), variable.getIsAutoVariable() };
}

std::shared_ptr<Variable> BuiltInVariables::fromRecord(const BuiltInVariableRecord& record)
{
    auto variable = std::make_shared<Variable>();
    variable->setName(record.name);
    variable->setValue(record.value);
    variable->setAutoVariableExpression(record.expression);
    variable->setAutoLink(record.autoLink);
    variable->setObfuscateValues(record.obfuscate);
    variable->setIsAutoVariable(record.isAutoVariable);
    // Not a field of the record; every variable read from the file gets this mark here.
    variable->setFromBuiltIn(true);
    return variable;
}

BuiltInVariables::LoadOutcome BuiltInVariables::load()
{
    m_variables.clear();
    m_lastError.clear();
    std::error_code error;
    // A failed lookup goes into the error code instead of being thrown, and counts as no file.
    const bool exists = std::filesystem::exists(m_file, error);
    // Assume the file must be kept until it has been read completely; only the success path at the
    // end clears this.
    m_keepOldFile = exists;
    std::ifstream in;
    if (exists && ::access(m_file.c_str(), R_OK) == 0)
        in.open(m_file, std::ios::binary);
    // Covers both a missing file and one that can't be opened. Only in the second case does the
    // flag stay set, so saving the defaults won't lose the old content.
    if (!in.is_open()) {
        m_variables = makeDefaults();
        return LoadOutcome::Defaults;
    }
    try {
        readVariablesArchive(in, [this](BuiltInVariableRecord record) {
            const std::wstring name = record.name;
            // When a name occurs twice, the later record wins.
            m_variables.insert_or_assign(name, fromRecord(record));
        });
    } catch (const GenericException& damage) {
        // Records handed over before the damage stay in the map, and the defaults are not added.
        m_lastError = format(LOAD_BUILT_IN_VARIABLES_ERROR, damage.getMessage());
        logError(loadLog, LOAD_BUILT_IN_VARIABLES_ERROR, damage.getMessage());
        return LoadOutcome::Damaged;
    }
    m_keepOldFile = false;
    return LoadOutcome::Loaded;
}

bool BuiltInVariables::save()
{
    m_lastError.clear();
    try {
        writeFile();
    } catch (const std::exception& failure) {
        m_lastError = format(SAVE_BUILT_IN_VARIABLES_ERROR, failure.what());
        logError(saveLog, SAVE_BUILT_IN_VARIABLES_ERROR, failure.what());
        return false;
    }
    return true;
}

void BuiltInVariables::writeFile()
{
    namespace fs = std::filesystem;
    std::vector<BuiltInVariableRecord> records;
    records.reserve(m_variables.size()); // the pointers below stay valid
    std::vector<const BuiltInVariableRecord*> pointers;
    for (const auto& [name, variable] : m_variables) {
        if (variable) {
            records.push_back(toRecord(*variable));
            pointers.push_back(&records.back());
        } else {
            pointers.push_back(nullptr); // a hole in the map is stored as the null pointer it is
        }
    }
    // The whole archive is built in memory first, so a failure while encoding leaves the disk
    // untouched.
    std::ostringstream content;
    writeVariablesArchive(content, pointers);

    if (m_file.has_parent_path())
        fs::create_directories(m_file.parent_path());
    if (m_keepOldFile && fs::exists(m_file)) {
        fs::path backup = m_file;
        backup += VARIABLES_BACKUP_SUFFIX;
        // Replaces an earlier backup. If the copy fails, the exception ends the save before the
        // old file is changed.
        fs::copy_file(m_file, backup, fs::copy_options::overwrite_existing);
        logWarn(saveLog, L"The unreadable built in variables were kept as %s", backup.wstring());
    }
    // Masked values are stored in this file: make it the user's alone before anything is written,
    // so the replacement (which keeps the old file's mode) never exists readable by others.
    const bool created = !fs::exists(m_file);
    // Append mode creates the file without truncating it, should another process have made it
    // since the check.
    if (created)
        std::ofstream(m_file, std::ios::binary | std::ios::app).close();
    try {
        fs::permissions(m_file, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace);
        MiscUtils::writeFileReplacing(m_file, content.view());
    } catch (...) {
        // An empty file left behind would read as damaged and hide the two defaults.
        std::error_code ignored;
        // Only a file created by this call is removed; one that was there before stays. The
        // removal's own error is ignored so that the original one reaches save.
        if (created)
            fs::remove(m_file, ignored);
        throw;
    }
    // Reached only after a successful write, so a failed save still makes the backup next time.
    m_keepOldFile = false;
}

} // namespace ostrel
