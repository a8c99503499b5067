#pragma once
// The placeholder that stands in the recording step for a request while its browse loads. It is
// never saved: once the browse completes, the Recording state replaces it with the Request built
// from it. Its URL, target frame and headers are those of the browse's first navigation.

#include "core/model/ScriptItem.h"

#include <memory>
#include <string>
#include <vector>

namespace ostrel {

class BrowseContext;

class RecordingRequest : public ScriptItem {
    OSTREL_DECLARE_SERIAL(RecordingRequest)
public:
    RecordingRequest();
    RecordingRequest(ScriptDocument* document, std::wstring url, std::wstring targetFrame, std::wstring headers,
        std::shared_ptr<BrowseContext> context);
    ~RecordingRequest() override;

    [[nodiscard]] const std::wstring& getUrl() const { return url; }
    [[nodiscard]] const std::wstring& getTargetFrame() const { return targetFrame; }
    [[nodiscard]] const std::wstring& getHeaders() const { return headers; }
    [[nodiscard]] const std::wstring& getPostData() const { return postData; }
    [[nodiscard]] std::shared_ptr<BrowseContext> getBrowseContext() const { return browseContext; }
    // The password fields of the page the browse left, taken when it started (the page may be
    // gone when the request is made).
    [[nodiscard]] const std::vector<std::wstring>& getPasswordFields() const { return passwordFields; }
    void setPasswordFields(std::vector<std::wstring> names) { passwordFields = std::move(names); }

    // "url", "targetFrame" and "postData" are read and written as text.
    [[nodiscard]] std::wstring getProperty(std::wstring_view name) const override;
    bool setProperty(std::wstring_view name, std::wstring_view value) override;

private:
    std::wstring headers;
    std::shared_ptr<BrowseContext> browseContext;
    std::wstring targetFrame;
    std::wstring postData; // never filled by recording
    std::vector<std::wstring> passwordFields;
    std::wstring url;
};

} // namespace ostrel
