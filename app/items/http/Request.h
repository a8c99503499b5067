#pragma once
// One HTTP request of a browser window: recorded while the tester browses or made from the
// toolbox, and played by loading the URL, headers and body its fields and children describe.
// Children: Parameter items (query and url-encoded body values), FormPartItem items (parts of a
// multipart body), sub-requests (inactive child requests for frames and redirects of the same
// browse, only counted) and, as for every playable item, the responses recorded when it plays.

#include "core/engine/Playable.h"
#include "core/model/RarePart.h"
#include "core/model/ScriptItem.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace ostrel {

class FrameStack;
class RequestInfo;
struct NavigationRequest;

class Request : public Playable, public Linkable {
    OSTREL_DECLARE_SERIAL(Request)
public:
    static constexpr std::uint32_t SCHEMA = 10;
    static constexpr std::int32_t METHOD_GET = 1;
    static constexpr std::int32_t METHOD_POST = 2;
    enum ExecutionMode : std::int32_t { MODE_WINDOW = 0, MODE_XHR = 1, MODE_REDIRECT = 2 };
    enum class Substitute { No, Yes };

    Request();
    explicit Request(ScriptDocument* document);
    // A request as a browser sent it (RequestFromBrowse.cpp): the address, frame and body become
    // fields and Parameter or FormPartItem children; of the headers only what playback needs is
    // kept (recordedHeaders). Sizes are those of a window the request opened.
    struct Recorded {
        std::wstring url;
        std::wstring targetFrame;
        std::string postData; // bytes as sent
        bool active = true;
        std::wstring formCharset;
        std::wstring headers; // raw request headers as sent
        std::int32_t newWindowWidth = 0;
        std::int32_t newWindowHeight = 0;
        // Names of the password fields of the page the request left: its parameters of those
        // names are marked as passwords.
        std::vector<std::wstring> passwordFields;
    };
    Request(ScriptDocument* document, const Recorded& recorded);
    // The request of a captured exchange: its URL and post data, no frame, no headers.
    Request(ScriptDocument* document, const RequestInfo& record);
    ~Request() override;

    // Of raw request headers, the lines playback sends again: the Referer and the Content-Type
    // (whole, so a multipart boundary survives), with the names spelt canonically whatever case
    // the capture gave (HTTP/2 names are lower case). Cookies and credentials never pass: the
    // browser adds them afresh at play time and they must not be saved in a script.
    [[nodiscard]] static std::wstring recordedHeaders(std::wstring_view raw);
    // The query string or url-encoded body (a leading "?" ignored) as Parameter items of that
    // method: tokens split at "&", name and value unescaped in the charset; a token without "="
    // is a name with an empty value that sends no "=".
    static void parseParameters(ScriptDocument* document, std::string_view text,
        std::vector<std::unique_ptr<ScriptItem>>& items, std::int32_t method, std::wstring_view charset);
    // The parts of a multipart body delimited by the boundary the headers name, as FormPartItems;
    // none without a boundary or delimiter.
    static void parseFormParts(ScriptDocument* document, std::wstring_view headers, std::string_view data,
        std::vector<std::unique_ptr<ScriptItem>>& items);

    // "substitute" values pass through the document's variable expansion.
    [[nodiscard]] std::wstring getHost(Substitute substitute = Substitute::Yes) const;
    [[nodiscard]] std::wstring getHostNoPort(Substitute substitute = Substitute::Yes) const;
    [[nodiscard]] std::wstring getPath(Substitute substitute = Substitute::Yes) const;
    [[nodiscard]] std::wstring getProtocol(Substitute substitute = Substitute::Yes) const;
    [[nodiscard]] std::wstring getLabel(Substitute substitute = Substitute::Yes) const;
    // Appends host and path to `out`, which grows once: a generated path can be megabytes long.
    void appendHostAndPath(std::wstring& out, Substitute substitute = Substitute::Yes) const;
    void setHost(const std::wstring& host) { m_host = host; }
    void setPath(const std::wstring& path) { m_path = path; }
    void setProtocol(const std::wstring& protocol) { m_protocol = protocol; }
    void setTargetFrame(const std::wstring& frame);
    void setLabel(const std::wstring& label);
    [[nodiscard]] const std::wstring& getHeaders() const { return m_headers; }
    void setHeaders(const std::wstring& headers) { m_headers = headers; }
    [[nodiscard]] const std::wstring& getTargetFrame() const { return rare().targetFrame; }
    [[nodiscard]] const std::wstring& getResource() const { return rare().resource; }
    void setResource(const std::wstring& resource);
    [[nodiscard]] const std::wstring& getMultipartBoundary() const { return rare().multipartBoundary; }
    void setMultipartBoundary(const std::wstring& boundary);
    [[nodiscard]] const std::wstring& getFormCharset() const { return rare().formCharset; }
    void setFormCharset(const std::wstring& charset);
    [[nodiscard]] const std::int32_t& getDefaultMethod() const { return m_defaultMethod; }
    void setDefaultMethod(std::int32_t method) { m_defaultMethod = method; }
    [[nodiscard]] const std::int32_t& getExecutionMode() const { return m_executionMode; }
    void setExecutionMode(std::int32_t mode) { m_executionMode = mode; }
    [[nodiscard]] const bool& getWaitForSubRequests() const { return m_waitForSubRequests; }
    void setWaitForSubRequests(bool wait) { m_waitForSubRequests = wait; }
    [[nodiscard]] bool getLenientSubrequestCount() const { return rare().lenientSubrequestCount; }
    void setLenientSubrequestCount(bool lenient);
    [[nodiscard]] std::int32_t getNewWindowWidth() const { return rare().newWindowWidth; }
    [[nodiscard]] std::int32_t getNewWindowHeight() const { return rare().newWindowHeight; }
    void setNewWindowSize(std::int32_t width, std::int32_t height);
    [[nodiscard]] std::shared_ptr<FrameStack> getOpener() const { return rare().opener; }
    void setOpener(std::shared_ptr<FrameStack> opener);
    [[nodiscard]] bool isActive() override { return m_active; }
    virtual void setActive(bool active) { m_active = active; }
    [[nodiscard]] PlayStatus getStatus() override { return PLAY_STATUS_NONE; }

    // A header line names a multipart content type.
    [[nodiscard]] bool isMultipart() const;
    // defaultMethod is POST or a direct child parameter is sent in the body.
    [[nodiscard]] bool hasPostParameters() const;
    // "POST" for a multipart request or one with body parameters, else "GET".
    [[nodiscard]] std::wstring getMethodName() const;
    // The port after the host's first ":", else 443 for https and 80 otherwise.
    [[nodiscard]] int getPort() const;
    // Scheme, separator, host, path and, when there are GET parameters, "?" and the query (whose
    // values are always expanded).
    [[nodiscard]] std::wstring getUrl(Substitute substitute = Substitute::Yes) const;
    // The url-encoded name=value list of the parameters sent by that method, as ANSI bytes.
    [[nodiscard]] std::string getParameterString(std::int32_t method) const;
    [[nodiscard]] std::string getQueryString() const { return getParameterString(METHOD_GET); }

    // A host or protocol equal to the variable's value, or a path containing it, refers to it.
    bool linkTo(Variable& variable) override;
    [[nodiscard]] std::wstring toXml() const override;
    // Builds the URL, headers and body and hands them to the target browser; always waits.
    bool execute() override;
    // An XMLHttpRequest finishes here once the browser has its response.
    void tick() override;
    // A navigation finishes here, after its sub-requests when the item waits for them.
    void onNavigationComplete(std::shared_ptr<PlayedBrowse> browse) override;

    static log4cpp::Category& log;

    // The address, the form settings and how the request plays, in stored order.
    [[nodiscard]] static const PropertyTable<Request>& propertyTable();

protected:
    void serializePayload(CXArchive& archive, unsigned version) override;

private:
    // What few requests set, made on the first value other than these defaults: a script holds
    // many thousand requests, and each would otherwise carry all of it.
    struct Rare {
        std::wstring multipartBoundary;
        std::wstring formCharset;
        std::wstring targetFrame;
        std::wstring resource;
        std::wstring label;
        std::wstring tag; // a property only: never archived
        std::shared_ptr<FrameStack> opener;
        std::int32_t newWindowWidth = 0;
        std::int32_t newWindowHeight = 0;
        bool lenientSubrequestCount = false;
    };
    [[nodiscard]] const Rare& rare() const { return m_rare.get(); }
    template <auto Field, typename Value> void setRare(Value&& value)
    {
        m_rare.template set<Field>(std::forward<Value>(value));
    }
    // The part's member for the property table (see PartUse).
    template <auto Field> static auto* rareField(Request& request, PartUse use)
    {
        return request.m_rare.template field<Field>(use);
    }

    // Fields and children from a recorded address, body and headers.
    void initFromUrl(const std::wstring& url, const std::string& postData);
    void buildParameters(const std::wstring& url, const std::string& postData);

    // The data of the archive that is no property, each at its place in the table.
    void serializePostData(CXArchive& archive, const ArchivedFormat& archived);
    void skipQueryString(CXArchive& archive, const ArchivedFormat& archived);
    void serializeActive(CXArchive& archive);
    void skipNavigationCount(CXArchive& archive);
    void serializeOpener(CXArchive& archive, const ArchivedFormat& archived);
    void serializeLenientSubrequestCount(CXArchive& archive);
    void serializeMethod(CXArchive& archive);
    [[nodiscard]] std::wstring expand(const std::wstring& text, Substitute substitute) const;
    // Appends the text, expanded when it holds a variable reference and substitution is asked.
    void appendExpanded(std::wstring& out, const std::wstring& text, Substitute substitute) const;
    // The header elements of the export.
    [[nodiscard]] std::wstring headersToXml() const;
    // The multipart body: each direct FormPartItem between boundary delimiters.
    [[nodiscard]] std::string buildMultipartBody() const;
    // The navigation execute plays, but for its target frame; then that frame's name expanded.
    [[nodiscard]] NavigationRequest navigationRequest() const;
    void expandTargetFrame(NavigationRequest& navigation);
    // Request items below this one at any depth (sub-requests and redirect hops).
    [[nodiscard]] long countSubRequests() const;

    bool m_active = true;
    bool m_waitForSubRequests = false;
    std::int32_t m_defaultMethod = METHOD_GET;
    std::int32_t m_executionMode = MODE_WINDOW;
    std::wstring m_protocol = L"http";
    std::wstring m_host = L"host";
    std::wstring m_path;
    std::wstring m_headers;
    RarePart<Rare> m_rare;
};

} // namespace ostrel
