#pragma once
// A document's script sites by name, each made on first request and kept until the document
// detaches them. A program document attaches its table when it is made (and offers it as its
// ScriptSiteHost) and detaches it when it goes; documents are made on several threads, so the
// tables of all documents are kept under one lock, each used only by its document's thread.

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

    // The document's table, made on the first call; it lives until detach.
    [[nodiscard]] static ScriptSites& attach(ScriptDocument& document);
    // Ends the document's sites (their engines go with them).
    static void detach(ScriptDocument& document);

private:
    ScriptDocument& m_document;
    std::map<std::wstring, std::shared_ptr<ScriptSite>> m_sites;
};

} // namespace ostrel
