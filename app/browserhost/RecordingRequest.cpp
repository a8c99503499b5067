/*
 * Builds the placeholder from the values of a browse and offers three of its texts by name. Other
 * names go on to ScriptItem, for reading and writing alike, so headers, password fields and the
 * browse context have no name of their own here.
 */
#include "app/browserhost/RecordingRequest.h"

#include "core/browser/BrowseContext.h"

namespace ostrel {

OSTREL_IMPLEMENT_SERIAL(RecordingRequest, "RecordingRequest", 1, &ScriptItem::s_runtimeClass)

RecordingRequest::RecordingRequest() = default;

// The context is shared, so it lives at least as long as the placeholder holds it.
RecordingRequest::RecordingRequest(ScriptDocument* document, std::wstring url, std::wstring targetFrame,
    std::wstring headers, std::shared_ptr<BrowseContext> context)
    : ScriptItem(document)
    , headers(std::move(headers))
    , browseContext(std::move(context))
    , targetFrame(std::move(targetFrame))
    , url(std::move(url))
{
}

RecordingRequest::~RecordingRequest() = default;

std::wstring RecordingRequest::getProperty(std::wstring_view name) const
{
    if (name == L"url")
        return url;
    if (name == L"targetFrame")
        return targetFrame;
    if (name == L"postData")
        return postData;
    return ScriptItem::getProperty(name);
}

bool RecordingRequest::setProperty(std::wstring_view name, std::wstring_view value)
{
    // Null means the name is none of the three and belongs to the base class.
    std::wstring* field = name == L"url" ? &url
        : name == L"targetFrame"         ? &targetFrame
        : name == L"postData"            ? &postData
                                         : nullptr;
    if (!field)
        return ScriptItem::setProperty(name, value);
    *field = value;
    return true;
}

} // namespace ostrel
