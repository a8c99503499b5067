// "Save Data ...": a thread item's history as a CSV file, one column per playable item of the
// first snapshot and one line per snapshot.
#include "app/loadtest/ThreadItemHandler.h"

#include "app/loadtest/ThreadItem.h"
#include "app/tree/SaveAsTool.h"
#include "app/tree/SaveToolHost.h"
#include "base/GenericException.h"
#include "base/Logging.h"
#include "base/MiscFiles.h"
#include "base/Text.h"
#include "core/engine/Playable.h"
#include "core/model/MessagePresenter.h"
#include "core/model/MiscUtils.h"
#include "core/model/ScriptDocument.h"
#include "core/model/Summary.h"

#include <ctime>
#include <filesystem>
#include <sstream>

namespace ostrel {

namespace {

// The heading of an item's column: a request's label as recorded, else the item's name, else
// its id.
std::string localTime(std::int64_t seconds)
{
    const auto time = static_cast<std::time_t>(seconds);
    std::tm parts {};
    localtime_r(&time, &parts);
    char text[16] = {};
    static_cast<void>(std::strftime(text, sizeof text, "%H:%M:%S", &parts));
    return text;
}

// A CSV field: quoted when it holds a separator, a quote or a line break, so that a name with
// a comma cannot shift the columns.
std::string field(const std::wstring& text)
{
    const std::string bytes = toUtf8(text);
    if (bytes.find_first_of(",\"\r\n") == std::string::npos)
        return bytes;
    std::string quoted = "\"";
    for (const char c : bytes)
        quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    return quoted + "\"";
}

} // namespace

std::string ThreadItemHandler::historyCsv()
{
    const ThreadItem::History& history = m_item.getHistory();
    std::vector<long> columns;
    std::ostringstream out;
    out << "Time";
    if (!history.empty()) {
        ScriptItem* root = getDocument()->getScript();
        for (const auto& [id, summary] : history.front()->summaries) {
            ScriptItem* item = root && id != m_item.getId() ? root->find(id) : nullptr;
            Playable* playable = item ? item->asPlayable() : nullptr;
            if (!playable || !playable->isActive())
                continue;
            columns.push_back(id);
            out << ',' << field(ThreadItemHandler::itemSeriesName(*item, *playable, std::to_wstring(item->getId())));
        }
    }
    out << "\r\n";
    for (const auto& entry : history) {
        out << localTime(entry->time);
        for (const long id : columns) {
            out << ',';
            if (const auto found = entry->summaries.find(id); found != entry->summaries.end() && found->second)
                out << static_cast<long long>(found->second->getAverageResponseTime());
        }
        out << "\r\n";
    }
    return out.str();
}

void ThreadItemHandler::exportHistory()
{
    if (m_item.getHistory().empty()) {
        MiscUtils::showMessage(std::wstring(NO_HISTORY_TEXT), MessageStyle::OK);
        return;
    }
    SaveToolHost* host = getHost().getSaveToolHost();
    if (!host)
        return;
    const std::optional<std::wstring> name = host->askFileName(std::wstring(SAVE_DATA_CAPTION), L"data.csv");
    if (!name || name->empty())
        return;
    // A bare name lands beside the script (the current folder for a script never saved).
    std::filesystem::path path(toUtf8(*name));
    if (path.is_relative() && !getDocument()->getPathName().empty())
        path = std::filesystem::path(toUtf8(getDocument()->getPathName())).parent_path() / path;
    std::error_code ignored;
    if (std::filesystem::exists(path, ignored)
        && !host->confirm(format(savetool::OVERWRITE_QUESTION, fromUtf8(path.string()))))
        return;
    try {
        MiscUtils::writeFileReplacing(path, historyCsv());
    } catch (const GenericException& e) {
        logError(log, L"Saving the history of thread item %d failed: %s", getItemId(), e.getMessage());
        MiscUtils::showMessage(std::wstring(WRITE_FAILED_TEXT), MessageStyle::OK);
    }
}

} // namespace ostrel
