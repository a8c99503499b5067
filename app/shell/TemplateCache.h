#pragma once
// One archived copy per template file of a document: the file is read once, every later request
// gets a fresh copy with new ids read from memory. Emptied with the document.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace ostrel {

class COstrelDoc;
class ScriptItem;
class TemplateBinding;

class TemplateCache {
public:
    explicit TemplateCache(COstrelDoc& document)
        : m_document(document)
    {
    }

    // A copy of the binding's file item (externalSource set to the binding's file), owned by the
    // caller. MissingTemplateException and archive errors of the first read pass to the caller.
    [[nodiscard]] std::unique_ptr<ScriptItem> load(TemplateBinding& binding);
    void clear() { m_archived.clear(); }

private:
    COstrelDoc& m_document;
    std::map<std::wstring, std::vector<std::uint8_t>> m_archived;
};

} // namespace ostrel
