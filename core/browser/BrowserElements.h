#pragma once
// A snapshot of what a browser shows: one node per document (the page, then one child per frame,
// recursively) with its URL, frame name, content as received (bytes in a narrow text), sizes and
// HTTP status. Engines build it with the setters; checks and the stored response read and search
// it. A node whose content is a document the browser shows but that is no page (a PDF) is marked
// search-filtered: searches then run over the text extracted from it.

#include <memory>
#include <string>
#include <vector>

namespace ostrel {

class BrowserElements {
public:
    using Children = std::vector<std::unique_ptr<BrowserElements>>;

    explicit BrowserElements(std::wstring url)
        : m_url(std::move(url))
    {
    }
    BrowserElements(const BrowserElements&) = delete;
    BrowserElements& operator=(const BrowserElements&) = delete;
    virtual ~BrowserElements();

    [[nodiscard]] const std::string& getContent() const { return *m_content; }
    // The content as the response recorded from the page keeps it too: a body can be as large as
    // the cap on bodies allows, and a copy per holder doubled what each session held.
    [[nodiscard]] const std::shared_ptr<const std::string>& getSharedContent() const { return m_content; }
    void setContent(std::string content) { m_content = std::make_shared<const std::string>(std::move(content)); }
    // Lets go of the content of this node and of every frame below; what holds it as well (a
    // recorded response) keeps it. Sizes, status and frames stay.
    void releaseContent();
    [[nodiscard]] std::int32_t getSize() const { return m_size; }
    void setSize(std::int32_t size) { m_size = size; }
    [[nodiscard]] std::int32_t getTotalSize() const { return m_totalSize; }
    [[nodiscard]] const std::wstring& getFrameName() const { return m_frameName; }
    void setFrameName(std::wstring name) { m_frameName = std::move(name); }
    [[nodiscard]] std::wstring getURL() const { return m_url; }
    [[nodiscard]] int getReturnCode() const { return m_returnCode; }
    void setReturnCode(int code) { m_returnCode = code; }
    [[nodiscard]] bool getEnableFiltering() const { return m_enableFiltering; }
    void setEnableFiltering(bool enable) { m_enableFiltering = enable; }
    [[nodiscard]] const Children& getChildren() const { return m_children; }
    // The content type of a document taken from a captured exchange; empty otherwise.
    [[nodiscard]] const std::wstring& getMimeType() const { return m_mimeType; }
    void setMimeType(std::wstring mimeType) { m_mimeType = std::move(mimeType); }
    [[nodiscard]] bool getSearchFiltered() const { return m_searchFiltered; }
    void setSearchFiltered(bool filtered) { m_searchFiltered = filtered; }

    // --- searches (BrowserElementsSearch.cpp); none throws ---
    // The text searches see: the extracted text of a filtered node, else the content up to its
    // first zero byte in the ANSI code page.
    [[nodiscard]] std::wstring getSearchText() const;
    // Case-sensitive substring of this node's text; the empty text is found everywhere.
    [[nodiscard]] bool rawFind(const std::wstring& text) const;
    // rawFind here, then in each frame node, depth first.
    [[nodiscard]] bool findRecursive(const std::wstring& text) const;
    // Appends this node's matches (group 1 when the pattern has groups, else the whole match;
    // ".*" gives the whole text). A pattern that does not compile appends nothing (logged).
    void matchRegex(const std::wstring& pattern, std::vector<std::wstring>& matches) const;
    // matchRegex here, then in each frame node, depth first.
    void matchRegexRecursive(const std::wstring& pattern, std::vector<std::wstring>& matches) const;
    // The text extracted from a filtered node's content: PDF, Word and PowerPoint documents (other
    // types have no extractor and give the empty text, as does a node with filtering disabled).
    [[nodiscard]] std::wstring getFilteredSearchContent() const;
    // ".pdf" for "Adobe Acrobat Document" or a type ending in "pdf" at its first "pdf"; ".doc",
    // ".ppt", ".docx" or ".pptx" for the Word and PowerPoint types (parameters ignored); else empty.
    [[nodiscard]] std::wstring getExtensionForMimeType() const;
    // The kind of document text can be extracted from, as an extension: the one the URL ends with
    // when it is ".pdf", ".doc", ".ppt", ".docx" or ".pptx" (before a query; case-sensitive), else
    // getExtensionForMimeType. Empty for every other document.
    [[nodiscard]] std::wstring getFilterExtension() const;

    // Depth first, in list order: the first descendant whose frame name equals the name exactly.
    [[nodiscard]] BrowserElements* findChildFrame(std::wstring_view name) const;
    // Appends the node; this node owns it from then on.
    void addChildFrame(std::unique_ptr<BrowserElements> child);
    // Replaces the first descendant of that frame name (the new node goes to the end of that
    // descendant's parent's list); false, and the node is dropped, when there is none.
    bool replaceChildFrame(std::wstring_view name, std::unique_ptr<BrowserElements> child);
    // totalSize of every node below, then this node's: size plus the children's totals.
    void calculateTotalSize();

private:
    bool replaceIn(std::wstring_view name, std::unique_ptr<BrowserElements>& child);

    std::int32_t m_totalSize = -1;
    std::int32_t m_size = -1;
    std::wstring m_frameName;
    std::wstring m_url;
    Children m_children;
    std::shared_ptr<const std::string> m_content = std::make_shared<const std::string>(); // never changed in place
    std::wstring m_mimeType;
    int m_returnCode = -1;
    bool m_searchFiltered = false;
    bool m_enableFiltering = true;
};

} // namespace ostrel
