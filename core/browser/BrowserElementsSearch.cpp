// The searches of page snapshots: what content checks and variable setters look for in what the
// browser shows, frames included, and the text of documents that are no pages.
#include "core/browser/BrowserElements.h"

#include "core/model/MiscUtils.h"
#include "core/model/RegexUtils.h"
#include "base/CodePage.h"
#include "base/GenericException.h"
#include "base/Logging.h"
#include "platform/pdf/PdfText.h"

#include <boost/regex.hpp>

namespace ostrel {

namespace {

log4cpp::Category& browserElementsSearchLog = logCategory("BrowserElements");

constexpr std::wstring_view REGEX_FAILED = L"Unable to execute regular expression \"%s\" due to error:  %s";

// The extension a URL names, when it is one an extractor may know.
const boost::wregex& extensionExpression()
{
    static const boost::wregex expression(L"(\\.[A-z]{3})(($)|(\\?))", boost::regex::icase);
    return expression;
}

} // namespace

std::wstring BrowserElements::getExtensionForMimeType() const
{
    if (m_mimeType == L"Adobe Acrobat Document")
        return L".pdf";
    const auto pdf = m_mimeType.find(L"pdf");
    return pdf != std::wstring::npos && pdf + 3 == m_mimeType.size() ? L".pdf" : std::wstring();
}

std::wstring BrowserElements::getFilteredSearchContent() const
{
    if (m_content->empty())
        return {};
    if (!m_enableFiltering) {
        logInfo(browserElementsSearchLog, L"Filtering disabled: search excluding frame %s", m_frameName);
        return {};
    }
    std::wstring extension;
    try {
        std::wstring fromUrl;
        if (MiscUtils::extract(m_url, extensionExpression(), fromUrl)
            && (fromUrl == L".pdf" || fromUrl == L".doc" || fromUrl == L".ppt")) {
            logInfo(browserElementsSearchLog, L"Found ifilterable extension %s", fromUrl);
            extension = fromUrl;
        } else {
            extension = getExtensionForMimeType();
        }
    } catch (const std::exception& error) {
        logError(browserElementsSearchLog, L"Error while parsing url using regex: %s", error.what());
    }
    if (extension.empty())
        logWarn(browserElementsSearchLog, L"Failed to translate mime type %s to valid extension", m_mimeType);
    // Word and PowerPoint documents have no extractor on this platform: their text is empty.
    std::wstring text = extension == L".pdf" ? pdf::extractText(*m_content) : std::wstring();
    // Its size only: the text is the server's answer, and may hold what the user sent it.
    logDebug(browserElementsSearchLog, L"Extracted filtered content: %d characters", text.size());
    return text;
}

std::wstring BrowserElements::getSearchText() const
{
    if (m_searchFiltered)
        return getFilteredSearchContent();
    return ansiToWide(std::string_view(m_content->c_str()));
}

bool BrowserElements::rawFind(const std::wstring& text) const
{
    return getSearchText().find(text) != std::wstring::npos;
}

bool BrowserElements::findRecursive(const std::wstring& text) const
{
    logDebug(browserElementsSearchLog, L"Searching for pattern [%s] in frame [%s] content size=[%d]", text, m_frameName,
        static_cast<long>(m_content->size()));
    if (rawFind(text)) {
        logDebug(browserElementsSearchLog, L"Pattern %s FOUND", text);
        return true;
    }
    logDebug(browserElementsSearchLog, L"Pattern %s not found in frame [%s]", text, m_frameName);
    logDebug(browserElementsSearchLog, L"Searching %d child frames", static_cast<long>(m_children.size()));
    for (const auto& child : m_children)
        if (child->findRecursive(text)) {
            logDebug(browserElementsSearchLog, L"Child found pattern");
            return true;
        }
    logDebug(browserElementsSearchLog, L"Child frame search failed to find pattern [%s]", text);
    return false;
}

void BrowserElements::matchRegex(const std::wstring& pattern, std::vector<std::wstring>& matches) const
{
    const std::wstring text = getSearchText();
    if (pattern == L".*") {
        matches.push_back(text);
        return;
    }
    try {
        const boost::wregex expression = MiscUtils::compileRegex(pattern);
        auto start = text.cbegin();
        auto flags = boost::match_default;
        boost::wsmatch match;
        while (boost::regex_search(start, text.cend(), match, expression, flags)) {
            matches.push_back(match.size() > 1 ? match.str(1) : match.str(0));
            // An empty match would be found at the same place for ever.
            if (match[0].second == start)
                break;
            start = match[0].second;
            flags = boost::match_prev_avail | boost::match_not_bob;
        }
    } catch (const GenericException& error) {
        logError(browserElementsSearchLog, REGEX_FAILED, pattern, error.getMessage());
    } catch (const std::exception& error) {
        logError(browserElementsSearchLog, REGEX_FAILED, pattern, error.what());
    }
}

void BrowserElements::matchRegexRecursive(const std::wstring& pattern, std::vector<std::wstring>& matches) const
{
    matchRegex(pattern, matches);
    for (const auto& child : m_children)
        child->matchRegexRecursive(pattern, matches);
}

} // namespace ostrel
