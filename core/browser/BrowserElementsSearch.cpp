// The searches of page snapshots: what content checks and variable setters look for in what the
// browser shows, frames included, and the text of documents that are no pages.
#include "core/browser/BrowserElements.h"

#include "core/model/MiscUtils.h"
#include "core/model/RegexUtils.h"
#include "base/CodePage.h"
#include "base/GenericException.h"
#include "base/Logging.h"
#include "platform/office/OfficeText.h"
#include "platform/pdf/PdfText.h"

#include <algorithm>
#include <cwctype>

#include <boost/regex.hpp>

namespace ostrel {

namespace {

log4cpp::Category& browserElementsSearchLog = logCategory("BrowserElements");

constexpr std::wstring_view REGEX_FAILED = L"Unable to execute regular expression \"%s\" due to error:  %s";

// The extension a URL names, when it is one an extractor may know.
const boost::wregex& extensionExpression()
{
    // Compiled once, on first use, and shared by later calls. Group 1 is the extension with its
    // dot; it must be followed by the end of the URL or a query.
    static const boost::wregex expression(L"(\\.[A-z]{3,4})(($)|(\\?))", boost::regex::icase);
    return expression;
}

bool isExtractable(std::wstring_view extension)
{
    // Compared exactly, so ".PDF" is refused here although the expression ignores case.
    return extension == L".pdf" || extension == L".doc" || extension == L".ppt" || extension == L".docx"
        || extension == L".pptx";
}

// The accepted extension the URL ends with, or empty.
std::wstring urlExtension(const std::wstring& url)
{
    std::wstring extension;
    try {
        // Both tests are needed: ".html" fits the expression but has no extractor, so it counts as
        // no extension and callers turn to the MIME type.
        if (MiscUtils::extract(url, extensionExpression(), extension) && isExtractable(extension))
            return extension;
    } catch (const std::exception& error) {
        logError(browserElementsSearchLog, L"Error while parsing url using regex: %s", error.what());
    }
    return {};
}

} // namespace

std::wstring BrowserElements::getExtensionForMimeType() const
{
    if (m_mimeType == L"Adobe Acrobat Document")
        return L".pdf";
    // In "application/pdf" the first "pdf" is at 12, and 12 + 3 is the length 15, so it ends the
    // type. This runs before the lower-casing below and is case-sensitive.
    const auto pdf = m_mimeType.find(L"pdf");
    if (pdf != std::wstring::npos && pdf + 3 == m_mimeType.size())
        return L".pdf";
    // Without a ';' find gives npos and substr keeps the whole type. "Application/MSWord ;
    // charset=x" becomes "application/msword" after the next two steps.
    std::wstring type = m_mimeType.substr(0, m_mimeType.find(L';'));
    std::erase_if(type, [](wchar_t c) { return c == L' ' || c == L'\t'; });
    std::transform(type.begin(), type.end(), type.begin(), [](wchar_t c) { return std::towlower(c); });
    if (type == L"application/msword")
        return L".doc";
    if (type == L"application/vnd.ms-powerpoint" || type == L"application/mspowerpoint")
        return L".ppt";
    if (type == L"application/vnd.openxmlformats-officedocument.wordprocessingml.document")
        return L".docx";
    if (type == L"application/vnd.openxmlformats-officedocument.presentationml.presentation")
        return L".pptx";
    return {};
}

std::wstring BrowserElements::getFilterExtension() const
{
    // The URL wins over the MIME type, which is consulted only when the URL names no extractable
    // kind.
    std::wstring extension = urlExtension(m_url);
    return extension.empty() ? getExtensionForMimeType() : extension;
}

std::wstring BrowserElements::getFilteredSearchContent() const
{
    // Also the case after releaseContent: there is nothing to extract, and nothing is logged.
    if (m_content->empty())
        return {};
    if (!m_enableFiltering) {
        logInfo(browserElementsSearchLog, L"Filtering disabled: search excluding frame %s", m_frameName);
        return {};
    }
    std::wstring extension = urlExtension(m_url);
    if (!extension.empty())
        logInfo(browserElementsSearchLog, L"Found ifilterable extension %s", extension);
    else
        extension = getExtensionForMimeType();
    // Only a warning: no branch below takes an empty extension, so the text stays empty.
    if (extension.empty())
        logWarn(browserElementsSearchLog, L"Failed to translate mime type %s to valid extension", m_mimeType);
    std::wstring text;
    // A failed extraction is logged and leaves the text empty, so the node then looks like one
    // without the searched words.
    try {
        if (extension == L".pdf")
            text = pdf::extractText(*m_content);
        else if (extension == L".docx" || extension == L".pptx")
            text = office::openXmlText(
                *m_content, extension == L".docx" ? office::DocumentKind::Word : office::DocumentKind::PowerPoint);
        else if (extension == L".doc" || extension == L".ppt")
            text = office::binaryText(
                *m_content, extension == L".doc" ? office::DocumentKind::Word : office::DocumentKind::PowerPoint);
    } catch (const GenericException& error) {
        logError(browserElementsSearchLog, L"Could not extract the text of %s: %s", m_url, error.getMessage());
    }
    // Its size only: the text is the server's answer, and may hold what the user sent it.
    logDebug(browserElementsSearchLog, L"Extracted filtered content: %d characters", text.size());
    return text;
}

std::wstring BrowserElements::getSearchText() const
{
    if (m_searchFiltered)
        return getFilteredSearchContent();
    // Going through c_str() ends the view at the first zero byte, which a view of the string
    // itself would not do.
    return ansiToWide(std::string_view(m_content->c_str()));
}

bool BrowserElements::rawFind(const std::wstring& text) const
{
    // The text is built anew for each call, so a filtered node is extracted again at every search.
    return getSearchText().find(text) != std::wstring::npos;
}

bool BrowserElements::findRecursive(const std::wstring& text) const
{
    logDebug(browserElementsSearchLog, L"Searching for pattern [%s] in frame [%s] content size=[%d]", text, m_frameName,
        static_cast<long>(m_content->size()));
    // Stops at the first node that holds the text. Each node is searched alone: words split
    // between a page and its frame are not found.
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
    // Kept in a local because the iterators and the match results below point into it.
    const std::wstring text = getSearchText();
    // Adds exactly one entry, even for an empty text, and compiles no expression.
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
            // size() counts the whole match plus the groups. "id=([0-9]+)" on "id=7 id=42" adds
            // "7" and "42"; a group that took no part in the match adds an empty string.
            matches.push_back(match.size() > 1 ? match.str(1) : match.str(0));
            // An empty match would be found at the same place for ever.
            if (match[0].second == start)
                break;
            start = match[0].second;
            // From the second round on there is a character before start, and the expression must
            // look at it: "\bcat" on "catcat" matches once, as the second "cat" follows a "t".
            // Without the flags, each restart would pass for the beginning of the text.
            flags = boost::match_prev_avail | boost::match_not_bob;
        }
    } catch (const GenericException& error) {
        logError(browserElementsSearchLog, REGEX_FAILED, pattern, error.getMessage());
    } catch (const std::exception& error) {
        // Matches added before the error stay in the list.
        logError(browserElementsSearchLog, REGEX_FAILED, pattern, error.what());
    }
}

void BrowserElements::matchRegexRecursive(const std::wstring& pattern, std::vector<std::wstring>& matches) const
{
    // The list is only appended to, so entries the caller already had stay in front. A pattern
    // that does not compile is logged once for each node.
    matchRegex(pattern, matches);
    for (const auto& child : m_children)
        child->matchRegexRecursive(pattern, matches);
}

} // namespace ostrel
