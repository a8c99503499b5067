/*
 * Turns a page's URL into a local file by stages: the item's stored location or, when it has none,
 * the cache entry for the URL path, then the path itself for a file URL, then a search of the
 * document roots. find() runs the early stages and drops a remembered file that can no longer be
 * opened; search() takes the roots in order, lets an exact match end the search, and otherwise
 * picks among files of the same name. A remembered result serves later calls through the item and
 * m_cache.
 */
#include "app/shell/SourceFinder.h"

#include "app/items/save/SaveHost.h"
#include "base/Logging.h"
#include "core/browser/RequestUtils.h"
#include "core/engine/Playable.h"
#include "core/model/MiscFolders.h"

#include <fstream>
#include <vector>

namespace ostrel {

log4cpp::Category& SourceFinder::log = logCategory("AppUtils");

namespace {

// Paths are made from UTF-8 text: a wide text the locale cannot convert would make the library throw.
std::filesystem::path pathOf(std::wstring_view text) { return std::filesystem::path(toUtf8(text)); }

bool isReadable(const std::wstring& file)
{
    // Opening the file as well as testing its type catches one that exists but may not be read.
    // With the error code a failed lookup counts as unreadable instead of throwing.
    std::error_code error;
    if (file.empty() || !std::filesystem::is_regular_file(pathOf(file), error))
        return false;
    return std::ifstream(pathOf(file)).good();
}

std::vector<std::wstring> splitRoots(const std::wstring& roots)
{
    std::vector<std::wstring> result;
    std::size_t start = 0;
    // start may equal the size: "a;" ends with one empty piece, which is dropped like the middle
    // one of "a;;b".
    while (start <= roots.size()) {
        const auto end = roots.find(L';', start);
        std::wstring root = roots.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start);
        if (!root.empty())
            result.push_back(std::move(root));
        if (end == std::wstring::npos)
            break;
        start = end + 1;
    }
    return result;
}

bool endsWith(std::wstring_view text, std::wstring_view tail)
{
    return !tail.empty() && text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

} // namespace

SourceFinder::SourceFinder(Prompts prompts)
    : m_prompts(std::move(prompts))
{
}

std::optional<std::filesystem::path> SourceFinder::relativeSourcePath(std::wstring_view urlPath)
{
    std::filesystem::path relative;
    std::size_t start = 0;
    while (start <= urlPath.size()) {
        const auto end = urlPath.find_first_of(L"/\\", start);
        const std::wstring_view segment
            = urlPath.substr(start, end == std::wstring_view::npos ? std::wstring_view::npos : end - start);
        if (segment == L"..")
            return std::nullopt;
        // "/docs/./a.html" becomes docs/a.html. The leading slash gives an empty segment and is
        // skipped; appended as a root, it would replace the path built so far.
        if (!segment.empty() && segment != L".")
            relative /= pathOf(segment);
        if (end == std::wstring_view::npos)
            break;
        start = end + 1;
    }
    return relative;
}

std::wstring SourceFinder::find(Playable* item, std::wstring_view url, Remember remember, Interactive interactive)
{
    const std::wstring path = RequestUtils::getRequestPath(url);
    // A stored location goes before the cache even when it turns out stale: it is then cleared,
    // the document is marked as changed, and the cache is not consulted in this call.
    if (item && !item->getSourceLocation().empty()) {
        if (isReadable(item->getSourceLocation()))
            return item->getSourceLocation();
        item->setSourceLocation(L"");
        if (SaveHost* host = SaveHost::hostOf(item->getDocument()))
            host->setModifiedFlag(true);
    } else if (const auto cached = m_cache.find(path); cached != m_cache.end()) {
        if (isReadable(cached->second))
            return cached->second;
        m_cache.erase(cached);
    }
    // The path goes back as it stands, with no check that the file exists and nothing remembered.
    if (RequestUtils::getRequestProtocol(url) == L"file")
        return path;
    return search(path, item, remember, interactive);
}

std::wstring SourceFinder::search(const std::wstring& path, Playable* item, Remember remember, Interactive interactive)
{
    const bool asking = interactive == Interactive::Yes;
    const auto lastDot = path.rfind(L'.');
    const std::wstring extension
        = lastDot == std::wstring::npos || lastDot + 1 == path.size() ? std::wstring() : path.substr(lastDot + 1);
    const std::optional<std::filesystem::path> relative = relativeSourcePath(path);
    if (!relative) {
        logWarn(log, L"The URL path %s leaves the document root: no source is looked for", path);
        if (asking && m_prompts.inform)
            m_prompts.inform(format(SOURCE_URL_NOT_A_FILE, path));
        return {};
    }
    const std::wstring rootsText = m_prompts.documentRoot ? m_prompts.documentRoot() : std::wstring();
    const std::vector<std::wstring> roots = splitRoots(rootsText);
    const auto lastSlash = path.find_last_of(L"/\\");
    std::vector<std::wstring> candidates;
    std::wstring pattern;
    for (const std::wstring& root : roots) {
        const std::filesystem::path exact = pathOf(root) / *relative;
        std::error_code error;
        if (!relative->empty() && std::filesystem::is_regular_file(exact, error)) {
            // Replaces the name matches gathered from earlier roots, so that a looser match cannot
            // win over the exact file.
            candidates.assign(1, fromUtf8(exact.string()));
            break;
        }
        // A search by name needs a dot inside the last segment. In "/v1.2/page" the last dot
        // stands before the last slash, so there is no extension to replace.
        if (lastDot == std::wstring::npos || lastDot == 0 || lastSlash == std::wstring::npos || lastDot < lastSlash) {
            if (asking && m_prompts.inform)
                m_prompts.inform(format(SOURCE_URL_NOT_A_FILE, path));
            return {};
        }
        // In "/shop/cart.jsp" the last slash is at 5 and the last dot at 10, so four characters
        // from 6 give "cart" and the pattern "cart.*", which also admits a source with another
        // extension.
        pattern = path.substr(lastSlash + 1, lastDot - lastSlash - 1) + L".*";
        try {
            static_cast<void>(MiscUtils::find_file(pathOf(root), toUtf8(pattern), candidates));
        } catch (const std::exception& e) {
            // A root that cannot be searched is only logged; the remaining roots are still tried.
            logWarn(log, L"Unable to search file system for document %s: %s", pattern, fromUtf8(e.what()));
        }
    }
    if (!candidates.empty()) {
        logInfo(log, L"Found %d candidate files as source", static_cast<int>(candidates.size()));
        std::wstring result = candidates.front();
        // The first candidate stands unless another ends in the URL's extension, and the last of
        // those wins: for "jsp", cart.html followed by cart.jsp gives cart.jsp.
        for (const std::wstring& candidate : candidates) {
            if (endsWith(candidate, extension))
                result = candidate;
        }
        if (remember == Remember::Yes) {
            if (item)
                item->setSourceLocation(result);
            m_cache[path] = result;
        }
        return result;
    }
    if (asking && m_prompts.ask && m_prompts.ask(format(SOURCE_NOT_FOUND, pattern, rootsText))
        && m_prompts.chooseFile) {
        // A file picked by hand goes straight to the caller; neither the item nor the cache takes
        // it, whatever `remember` says.
        if (auto chosen = m_prompts.chooseFile(roots.empty() ? std::wstring() : roots.front()))
            return *chosen;
    }
    return {};
}

} // namespace ostrel
