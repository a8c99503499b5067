/*
 * Finds or makes one table of script sites per document, keyed by the document's address. The map
 * of tables is touched only under s_lock, while a table's own m_sites has no lock.
 */
#include "app/items/scripthost/ScriptSites.h"

#include <mutex>

namespace ostrel {

namespace {
std::mutex s_lock;
std::map<const ScriptDocument*, std::unique_ptr<ScriptSites>>& tables()
{
    static std::map<const ScriptDocument*, std::unique_ptr<ScriptSites>> byDocument;
    return byDocument;
}
} // namespace

ScriptSites::~ScriptSites() = default;

std::shared_ptr<ScriptSite> ScriptSites::getScriptSite(const std::wstring& name)
{
    // If making the site throws, a null entry stays behind and the next request tries again.
    std::shared_ptr<ScriptSite>& site = m_sites[name];
    if (!site)
        site = std::make_shared<ScriptSite>(name, m_document, this);
    return site;
}

ScriptSites& ScriptSites::attach(ScriptDocument& document)
{
    const std::lock_guard lock(s_lock);
    // The reference handed out outlives the lock: the table is on the heap and stays there until
    // detach.
    std::unique_ptr<ScriptSites>& table = tables()[&document];
    if (!table)
        table = std::make_unique<ScriptSites>(document);
    return *table;
}

void ScriptSites::detach(ScriptDocument& document)
{
    std::unique_ptr<ScriptSites> gone;
    {
        const std::lock_guard lock(s_lock);
        const auto found = tables().find(&document);
        if (found == tables().end())
            return;
        gone = std::move(found->second);
        tables().erase(found);
    }
    // The engines end outside the lock: they may take a while.
}

} // namespace ostrel
