// Playing a request: the URL, headers and body are built afresh on every play from the item and
// its children (nothing built is kept in the item), handed to the target browser, and the item
// waits for the browse (or, for an XMLHttpRequest, for the browser's result).
#include "app/items/http/FormPartItem.h"
#include "app/items/http/Request.h"

#include "core/browser/BrowseContext.h"
#include "core/browser/Browser.h"
#include "core/browser/Response.h"
#include "core/engine/ResponsesItem.h"
#include "base/CodePage.h"
#include "base/GenericException.h"
#include "base/Logging.h"
#include "base/MiscFiles.h"
#include "core/model/MiscFolders.h"
#include "core/model/ScriptDocument.h"
#include "core/model/ScriptIterator.h"

namespace ostrel {

namespace {
constexpr std::string_view CRLF = "\r\n";
constexpr std::wstring_view URL_ENCODED_HEADER = L"Content-Type: application/x-www-form-urlencoded\r\n";
} // namespace

std::string Request::buildMultipartBody() const
{
    ScriptDocument* document = getDocument();
    const auto expanded
        = [document](const std::wstring& text) { return document ? document->expandVariables(text) : text; };
    const std::string delimiter = "--" + wideToAnsi(getMultipartBoundary());
    std::string body = delimiter;
    for (const auto& child : getSubItems()) {
        const auto* part = dynamic_cast<const FormPartItem*>(child.get());
        if (!part)
            continue;
        const bool substitute = part->getSubstituteVariables();
        body += CRLF;
        body += wideToAnsi(substitute ? expanded(part->getHeaders()) : part->getHeaders());
        body += CRLF;
        body += CRLF;
        if (part->getSourceType() == FormPartItem::SOURCE_SCRIPT) {
            logDebug(log, L"Adding %d bytes of content to multipart post data",
                static_cast<long>(part->getContent().size()));
            body += substitute ? wideToAnsi(expanded(ansiToWide(part->getContent()))) : part->getContent();
        } else {
            // A script can name any readable file here: say which one goes out.
            const std::wstring file = MiscUtils::translatePath(
                document ? document->getPathName() : std::wstring(), expanded(part->getSourceFile()), true);
            logInfo(log, L"Adding the content of file %s to multipart post data", file);
            MiscUtils::readFile(file, body);
        }
        body += CRLF;
        body += delimiter;
    }
    body += "--";
    body += CRLF;
    logInfo(log, L"Multipart request has %d bytes of post data", static_cast<long>(body.size()));
    return body;
}

bool Request::execute()
{
    // The navigation is built apart: this frame stays on a session's stack while it waits for the
    // network, and only the request itself need be in it then.
    NavigationRequest navigation = navigationRequest();
    Browser* target = getTargetBrowser();
    if (!target)
        throw GenericException(L"No target browser could be found");
    if (m_executionMode == MODE_XHR) {
        target->xhr(navigation.url, navigation.postData);
    } else {
        expandTargetFrame(navigation);
        target->navigate(navigation);
    }
    return false;
}

NavigationRequest Request::navigationRequest() const
{
    NavigationRequest navigation;
    navigation.url = getUrl(Substitute::Yes);
    std::string body;
    if (isMultipart()) {
        navigation.headers = m_headers;
        body = buildMultipartBody();
    } else if (hasPostParameters()) {
        body = getParameterString(METHOD_POST);
        navigation.headers = URL_ENCODED_HEADER;
    }
    navigation.postData.assign(body.begin(), body.end());
    return navigation;
}

void Request::expandTargetFrame(NavigationRequest& navigation)
{
    ScriptDocument* document = getDocument();
    navigation.targetFrame = document ? document->expandVariables(getTargetFrame()) : getTargetFrame();
}

void Request::tick()
{
    if (m_executionMode == MODE_XHR) {
        // A browser that has gone leaves the item to the time-out below.
        if (Browser* target = getTargetBrowser()) {
            if (std::unique_ptr<Response> response = target->getXHRResult()) {
                response->setTimeMs(static_cast<std::int32_t>(getElapsedMs()));
                getResponses()->addResponse(this, std::move(response));
                finished();
                return;
            }
        }
    }
    Playable::tick();
}

long Request::countSubRequests() const
{
    long count = 0;
    // Most children are records (responses, errors) that no cast needs to rule out.
    for (const auto& child : getSubItems())
        if (const Playable* playable = child->asPlayable())
            if (const auto* request = dynamic_cast<const Request*>(playable))
                count += 1 + request->countSubRequests();
    return count;
}

void Request::onNavigationComplete(std::shared_ptr<PlayedBrowse> browse)
{
    const std::shared_ptr<BrowseContext> context = BrowseContext::from(browse);
    Playable::onNavigationComplete(std::move(browse));
    // The base has let go of an item that is no longer the one playing: nothing to finish.
    ScriptDocument* document = getDocument();
    ScriptIterator* position = document ? document->getPlayPosition() : nullptr;
    if (!position || position->getFinished() || position->current() != this)
        return;
    // An XMLHttpRequest is not a browse: a page that completes meanwhile must not end the wait
    // for its response (tick does).
    if (m_executionMode == MODE_XHR)
        return;
    logInfo(log, L"Request %d is complete", getId());
    long expected = countSubRequests();
    if (getLenientSubrequestCount() && expected > 0)
        --expected;
    const long navigations = context ? static_cast<long>(context->getNavigations().size()) : 0;
    logInfo(log, L"%d/%d subrequests complete for request %d", navigations, expected, getId());
    if (m_waitForSubRequests && navigations <= expected && context && !context->getForcedCompletion()) {
        logInfo(log, L"Waiting due to outstanding subrequests (explicit wiatt for subrequests = true");
        return;
    }
    finished();
}

} // namespace ostrel
