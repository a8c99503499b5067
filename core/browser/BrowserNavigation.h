#pragma once
// The record of one navigation (or XMLHttpRequest) inside a browse: where it went, into which
// frame, with what body, and whether it and its document have completed. A plain value.

#include <cstdint>
#include <memory>
#include <string>

namespace ostrel {

class BrowserNavigation {
public:
    BrowserNavigation() = default;
    BrowserNavigation(std::wstring url, std::wstring targetFrame, std::string postData = {})
        : m_targetFrame(std::move(targetFrame))
        , m_url(std::make_shared<const std::wstring>(std::move(url)))
        , m_postData(std::move(postData))
    {
    }
    virtual ~BrowserNavigation() = default;
    BrowserNavigation(const BrowserNavigation&) = default;
    BrowserNavigation& operator=(const BrowserNavigation&) = default;
    BrowserNavigation(BrowserNavigation&&) noexcept = default;
    BrowserNavigation& operator=(BrowserNavigation&&) noexcept = default;

    [[nodiscard]] const std::wstring& getTargetFrame() const { return m_targetFrame; }
    void setTargetFrame(std::wstring targetFrame) { m_targetFrame = std::move(targetFrame); }
    [[nodiscard]] bool getNavigationComplete() const { return m_navigationComplete; }
    void setNavigationComplete(bool complete) { m_navigationComplete = complete; }
    [[nodiscard]] const std::wstring& getReferer() const { return m_referer; }
    void setReferer(std::wstring referer) { m_referer = std::move(referer); }
    [[nodiscard]] const std::wstring& getResponseContent() const { return m_responseContent; }
    void setResponseContent(std::wstring content) { m_responseContent = std::move(content); }
    [[nodiscard]] const std::wstring& getUrl() const { return m_url ? *m_url : noUrl(); }
    void setUrl(std::wstring url) { m_url = std::make_shared<const std::wstring>(std::move(url)); }
    [[nodiscard]] std::int32_t getFingerPrint() const { return m_fingerPrint; }
    void setFingerPrint(std::int32_t fingerPrint) { m_fingerPrint = fingerPrint; }
    // Request body as bytes, one per character.
    [[nodiscard]] const std::string& getPostData() const { return m_postData; }
    void setPostData(std::string postData) { m_postData = std::move(postData); }
    [[nodiscard]] bool getDocumentComplete() const { return m_documentComplete; }
    void setDocumentComplete(bool complete) { m_documentComplete = complete; }

private:
    static const std::wstring& noUrl()
    {
        static const std::wstring none;
        return none;
    }

    std::wstring m_targetFrame;
    bool m_navigationComplete = false;
    std::wstring m_referer;
    std::wstring m_responseContent;
    // Shared by the copies, never changed in place: a browse keeps its first navigation twice (as
    // the first and in its list), and a generated address can be megabytes long.
    std::shared_ptr<const std::wstring> m_url;
    std::int32_t m_fingerPrint = 0;
    std::string m_postData;
    bool m_documentComplete = false;
};

} // namespace ostrel
