/*
 * Maps a frame element to the frame it shows by counting: a script on the element answers its
 * position among the frame and iframe elements of its document, and FrameFinder takes the child at
 * that position in the browser's frame list.
 */
#include "core/browser/FrameDocumentFinder.h"
#include "core/browser/PageCapability.h"

#include "core/browser/Browser.h"
#include "core/browser/FrameFinder.h"

#include <nlohmann/json.hpp>

namespace ostrel {

namespace {
// -1 for an element that is no frame element.
constexpr std::wstring_view FRAME_POSITION = LR"js(function() {
  if (!(this instanceof HTMLFrameElement || this instanceof HTMLIFrameElement))
    return -1;
  return Array.prototype.indexOf.call(this.ownerDocument.querySelectorAll('frame,iframe'), this);
})js";
} // namespace

std::optional<FrameId> findFrameDocument(Browser& browser, const ElementHandle& frameElement)
{
    const nlohmann::json position
        = nlohmann::json::parse(browser.require<PageCapability>(BrowserCapability::Elements)
                                    .callOnElement(frameElement, std::wstring(FRAME_POSITION), "[]"),
            nullptr, false);
    // An answer that is no JSON integer, or the script's -1, means there is no frame to look for.
    if (!position.is_number_integer() || position.get<int>() < 0)
        return std::nullopt;
    FrameFinder finder(L"");
    finder.m_index = position.get<int>();
    return finder.search(browser.require<PageCapability>(BrowserCapability::Elements).getFrames(), frameElement.frame);
}

} // namespace ostrel
