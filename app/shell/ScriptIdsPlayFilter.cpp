/*
 * Turns comma separated text into a set of ids and answers, item by item, whether an item lies on
 * one line of parents with a chosen id. The query works in both directions: upwards from the item
 * to a chosen one, and upwards from a chosen one to the item.
 */
#include "app/shell/ScriptIdsPlayFilter.h"

#include "core/engine/Playable.h"
#include "base/Logging.h"

#include <cerrno>
#include <cstdlib>
#include <cwchar>
#include <string>

namespace ostrel {

ScriptIdsPlayFilter::ScriptIdsPlayFilter(std::set<long> ids)
    : m_ids(std::move(ids))
{
}

std::set<long> ScriptIdsPlayFilter::parseIds(std::wstring_view text, log4cpp::Category& log)
{
    std::set<long> ids;
    std::size_t start = 0;
    // The comparison includes the end, so a trailing comma still yields a last, empty part: "3,"
    // gives 3 and one warning. Empty text likewise logs one warning and returns an empty set.
    while (start <= text.size()) {
        const std::size_t comma = text.find(L',', start);
        const std::wstring part(
            text.substr(start, comma == std::wstring_view::npos ? std::wstring_view::npos : comma - start));
        // As "%d" reads: blanks, a sign and digits; whatever follows the digits is not looked at.
        const wchar_t* begin = part.c_str();
        wchar_t* end = nullptr;
        errno = 0;
        const long id = std::wcstol(begin, &end, 10);
        if (end == begin || errno == ERANGE)
            logWarn(log, L"Failed to parse script id %s", part);
        else
            ids.insert(id);
        if (comma == std::wstring_view::npos)
            break;
        start = comma + 1;
    }
    return ids;
}

bool ScriptIdsPlayFilter::accepts(const Playable& item) const
{
    // The chosen items are looked up in the item's own script.
    const ScriptItem* top = &item;
    // Climbs to the topmost parent, because a chosen item below or beside this one can only be
    // reached by searching down from there.
    while (top->getParent())
        top = top->getParent();
    for (const long id : m_ids) {
        if (item.getId() == id || item.findUp(id))
            return true;
        const ScriptItem* chosen = top->find(id);
        if (chosen && chosen->findUp(item.getId()))
            return true;
    }
    return false;
}

} // namespace ostrel
