#pragma once
// A document's script sites by name, each made on first request and kept as long as the
// document. The program's document holds one and offers it as its ScriptSiteHost.

#include "app/items/scripthost/ScriptSite.h"

#include <map>

namespace ostrel {

class ScriptSites : public ScriptSiteHost {
public:
    // `document` must outlive the table.
    explicit ScriptSites(ScriptDocument& document)
        : m_document(document)
    {
    }
    ~ScriptSites() override;

    [[nodiscard]] std::shared_ptr<ScriptSite> getScriptSite(const std::wstring& name) override;

private:
    ScriptDocument& m_document;
    std::map<std::wstring, std::shared_ptr<ScriptSite>> m_sites;
};

} // namespace ostrel
