/*
 * Serves template items from archived bytes held in memory. load() refuses a file that is already
 * being expanded, archives the file's item on the first request, and leaves every returned item to
 * copyOf(), so first and later requests get their copy the same way. Nested loads share
 * m_expanding and the two counters, which therefore measure the whole expansion started by the
 * outermost reference.
 */
#include "app/shell/TemplateCache.h"

#include "core/archive/ArchiveException.h"
#include "core/model/ScriptDocument.h"
#include "core/archive/ByteStream.h"
#include "core/archive/CXArchive.h"
#include "base/Logging.h"
#include "base/Text.h"
#include "core/model/ScriptItem.h"
#include "core/model/TemplateBinding.h"

#include <algorithm>
#include <filesystem>

namespace ostrel {

namespace {
// The document's category: these lines have always been the document's.
log4cpp::Category& templateCacheLog = logCategory("COstrelDoc");

constexpr std::wstring_view CACHING_TEMPLATE = L"Caching template %s";
constexpr std::wstring_view TOOL_CYCLE = L"The tool files refer to themselves: %s";
constexpr std::wstring_view TOOL_EXPANSION = L"The tool file %s expands to more than %d copies of tools or %d MB: the "
                                             L"tool files it refers to name each other too often";

// The same file however it was named (relative, through a link), so that a cycle through two
// spellings of one file is still found.
std::wstring identityOf(const std::wstring& path)
{
    // When the path cannot be resolved, its given spelling serves as the identity, so the cycle
    // check still has something to compare.
    std::error_code error;
    const std::filesystem::path canonical = std::filesystem::weakly_canonical(std::filesystem::path(path), error);
    return error ? path : canonical.wstring();
}

} // namespace

std::unique_ptr<ScriptItem> TemplateCache::load(TemplateBinding& binding)
{
    const std::wstring& path = binding.getSourceFile();
    const std::wstring resolved = identityOf(binding.resolvePath(m_document.getPathName()));
    if (std::find(m_expanding.begin(), m_expanding.end(), resolved) != m_expanding.end()) {
        std::wstring chain;
        const auto first = std::find(m_expanding.begin(), m_expanding.end(), resolved);
        // The chain starts at the earlier entry, not at the outermost file: with a, b and c being
        // expanded, a request for b reports "b -> c -> b".
        for (auto it = first; it != m_expanding.end(); ++it)
            chain += *it + L" -> ";
        throw ArchiveException(ArchiveException::badSchema, format(TOOL_CYCLE, chain + resolved));
    }
    // An empty stack means this is an outermost reference; resetting the counters in a nested load
    // would let the limits be passed unnoticed.
    if (m_expanding.empty()) {
        m_expandedCopies = 0;
        m_expandedBytes = 0;
    }
    m_expanding.push_back(resolved);
    // Popped however the expansion ends: the next reference of the script starts afresh.
    struct Pop {
        std::vector<std::wstring>& stack;
        ~Pop() { stack.pop_back(); }
    } pop { m_expanding };

    auto cached = m_archived.find(path);
    if (cached == m_archived.end()) {
        logInfo(templateCacheLog, CACHING_TEMPLATE, path);
        const std::unique_ptr<ScriptItem> item = binding.load(m_document.getPathName());
        CByteArrayStream stream;
        CXArchive archive(stream, ArchiveMode::Store);
        archive.setDocument(&m_document);
        archive.out(item);
        archive.close();
        // Stored only after reading and archiving succeeded, so a file that failed is read again
        // on the next request. Nested loads may add entries while these bytes are in use, which is
        // sound because inserting into a std::map leaves its references valid.
        cached = m_archived.emplace(path, stream.detach()).first;
    }
    return copyOf(path, cached->second);
}

std::unique_ptr<ScriptItem> TemplateCache::copyOf(const std::wstring& path, std::vector<std::uint8_t>& bytes)
{
    ++m_expandedCopies;
    m_expandedBytes += bytes.size();
    // Checked before the copy is read: copy 10000 still passes and the next one throws. The
    // message names the outermost file, which load() has already pushed.
    if (m_expandedCopies > MAX_EXPANDED_COPIES || m_expandedBytes > MAX_EXPANDED_BYTES)
        throw ArchiveException(ArchiveException::badSchema,
            format(TOOL_EXPANSION, m_expanding.front(), MAX_EXPANDED_COPIES, MAX_EXPANDED_BYTES / (1024u * 1024u)));
    CByteArrayStream stream(bytes);
    CXArchive archive(stream, ArchiveMode::Load);
    archive.setDocument(&m_document);
    archive.setForceNewIds(true);
    std::unique_ptr<ScriptItem> copy;
    archive.in(copy);
    if (copy)
        copy->setExternalSource(path);
    return copy;
}

} // namespace ostrel
