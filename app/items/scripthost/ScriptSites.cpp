#include "app/items/scripthost/ScriptSites.h"

namespace ostrel {

ScriptSites::~ScriptSites() = default;

std::shared_ptr<ScriptSite> ScriptSites::getScriptSite(const std::wstring& name)
{
    std::shared_ptr<ScriptSite>& site = m_sites[name];
    if (!site)
        site = std::make_shared<ScriptSite>(name, m_document);
    return site;
}

} // namespace ostrel
