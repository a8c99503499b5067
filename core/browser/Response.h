#pragma once
// The stored form of one HTTP response in the script tree: what a browse returned (its main
// content as received, sizes, time, error state, the browse's error and message-box items as
// children, the server-log lines written meanwhile). Made after each played item from its
// finished browse (ResponsesItemFiling files it under the item), or from an XMLHttpRequest's
// reply; saved with the script and exported to XML.

#include "core/browser/RequestInfo.h"
#include "core/model/ScriptItem.h"
#include "core/model/Summary.h"

#include <cstdint>
#include <ctime>
#include <memory>
#include <string>

namespace log4cpp {
class Category;
}

namespace ostrel {

class BrowseContext;

class Response : public ScriptItem, public Summarizable {
    OSTREL_DECLARE_SERIAL(Response)
public:
    static constexpr std::wstring_view CLASS_NAME = L"Response";
    // Version codes of script files (major * 10000 + minor * 100 + patch) from which on a field
    // is stored: content above 20100, error flag and code above 20403, time stamp above 20404.
    static constexpr int VERSION_CONTENT = 20100;
    static constexpr int VERSION_ERROR = 20403;
    static constexpr int VERSION_TIME_STAMP = 20404;
    // What a response written now holds (every field).
    static constexpr int VERSION_CURRENT = 0x7FFFFFFF;
    static constexpr std::uint32_t SCHEMA = 3;

    // As archives create it: empty, detached.
    Response();
    // From a finished browse: the captured main record of a passive browse, or the browser's page
    // (or target frame) content; errors and message boxes cloned as children.
    Response(ScriptDocument* document, BrowseContext& context);
    // An XMLHttpRequest's reply.
    Response(ScriptDocument* document, std::string content, std::int32_t timeMs);
    // A copy of the other's values and summary (not its children, not its requests).
    Response(ScriptDocument* document, const Response& other);
    ~Response() override;

    [[nodiscard]] const std::string& getContent() const { return *m_content; }
    // Also recomputes the encoded flag.
    void setContent(std::string content);
    // The content another holder keeps as well (the page it was read from): shared, not copied,
    // as neither changes it.
    void setContent(std::shared_ptr<const std::string> content);
    [[nodiscard]] std::int32_t getSize() const { return m_size; }
    void setSize(std::int32_t size) { m_size = size; }
    [[nodiscard]] std::int32_t getTotalSize() const { return m_totalSize; }
    void setTotalSize(std::int32_t size) { m_totalSize = size; }
    [[nodiscard]] std::int32_t getTimeMs() const { return m_timeMs; }
    // Also resets the summary to one play with this time and outcome.
    void setTimeMs(std::int32_t timeMs);
    [[nodiscard]] bool getErrorFlag() const { return m_errorFlag != 0; }
    // Also resets the summary to one play with this time and outcome.
    void setErrorFlag(bool error);
    [[nodiscard]] std::uint32_t getErrorCode() const { return m_errorCode; }
    void setErrorCode(std::uint32_t code) { m_errorCode = code; }
    [[nodiscard]] const std::wstring& getErrorDescription() const { return m_errorDescription; }
    void setErrorDescription(std::wstring text) { m_errorDescription = std::move(text); }
    [[nodiscard]] const std::wstring& getLogContent() const { return m_logContent; }
    void setLogContent(std::wstring text) { m_logContent = std::move(text); }
    [[nodiscard]] bool getEncodedContent() const { return m_encodedContent; }
    void setEncodedContent(bool encoded) { m_encodedContent = encoded; }
    [[nodiscard]] std::time_t getTimeStamp() const { return m_timeStamp; }
    void setTimeStamp(std::time_t stamp) { m_timeStamp = stamp; }
    [[nodiscard]] RequestInfo::List& getRequests() { return m_requests; }

    // Whether content holds bytes that are not text: any byte below 31 other than tab, line feed
    // and carriage return, zero bytes included, anywhere in the content.
    [[nodiscard]] static bool isEncoded(std::string_view content);
    void updateEncodedContentFlag() { m_encodedContent = isEncoded(*m_content); }

    // "content" reads the content as text (bytes as Windows-1252); other names as registered.
    [[nodiscard]] std::wstring getProperty(std::wstring_view name) const override;

    // The item payload, then this class's fields (see serializeFields), read under the stored
    // object schema and the version of the document loading it (a response without a document, or
    // a document that names no version, reads as the current version).
    void Serialize(CXArchive& archive) override;
    // This class's fields, read as stored under that object schema by a file of that version.
    void serializeFields(CXArchive& archive, std::uint32_t schema, int version);
    // The common elements, then "TimeStamp", "ErrorFlag", "ErrorCode", "Size", "TotalSize",
    // "Content", "LogSection".
    [[nodiscard]] std::wstring toXml() const override;
    // The content for the XML export: bytes 0x20-0x7F, tab, CR and LF as they are, every other
    // byte as the marker text "&#x" + two lower-case hex digits + ";".
    [[nodiscard]] static std::wstring contentForXml(std::string_view content);

    static log4cpp::Category& log;

private:
    void declareProperties();
    void resetSummary();
    void recordPassive(BrowseContext& context);
    void recordPage(BrowseContext& context);
    void adoptItems(BrowseContext& context);

    std::int32_t m_size = 0;
    std::int16_t m_errorFlag = 0;
    std::shared_ptr<const std::string> m_content = std::make_shared<const std::string>(); // never null
    std::int32_t m_timeMs = 0;
    std::int32_t m_totalSize = 0;
    bool m_encodedContent = false;
    std::wstring m_logContent;
    std::wstring m_errorDescription;
    std::uint32_t m_errorCode = 0;
    RequestInfo::List m_requests;
    std::time_t m_timeStamp = 0;
};

} // namespace ostrel
