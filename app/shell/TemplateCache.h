#pragma once
// One archived copy per template file of a document: the file is read once, every later request
// gets a fresh copy with new ids read from memory. Emptied with the document.
//
// Tool files may name other tool files. A file met again while it is still being expanded is a
// cycle (it would expand for ever, each level in an archive of its own, so no nesting limit
// stops it), and files that each name the next several times grow exponentially from a few
// kilobytes: both are refused with an ArchiveException, so that a load fails the way any other
// damaged file does.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace ostrel {

class ScriptDocument;
class ScriptItem;
class TemplateBinding;

class TemplateCache {
public:
    // Tool copies one reference from the script may expand to, its own included.
    static constexpr std::size_t MAX_EXPANDED_COPIES = 10000;
    // Archived bytes those copies may be read from in all.
    static constexpr std::size_t MAX_EXPANDED_BYTES = 256u * 1024u * 1024u;

    explicit TemplateCache(ScriptDocument& document)
        : m_document(document)
    {
    }

    // A copy of the binding's file item (externalSource set to the binding's file), owned by the
    // caller. MissingTemplateException and archive errors of the first read pass to the caller;
    // a cycle of tool files or an expansion past the limits throws ArchiveException.
    [[nodiscard]] std::unique_ptr<ScriptItem> load(TemplateBinding& binding);
    void clear() { m_archived.clear(); }

private:
    [[nodiscard]] std::unique_ptr<ScriptItem> copyOf(const std::wstring& path, std::vector<std::uint8_t>& bytes);

    ScriptDocument& m_document;
    std::map<std::wstring, std::vector<std::uint8_t>> m_archived;
    // The files being expanded, outermost first, as resolved (for the cycle's message).
    std::vector<std::wstring> m_expanding;
    std::size_t m_expandedCopies = 0;
    std::size_t m_expandedBytes = 0;
};

} // namespace ostrel
