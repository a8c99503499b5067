// Filling a Navigation from a recorded browse: which element references are made from the event
// that started it, which one replay uses and with what match index, whether the event replays as
// a change, and which requests a passive navigation waits for.

#include "core/browser/Navigation.h"
#include "core/browser/PageCapability.h"

#include "core/browser/BrowseContext.h"
#include "core/browser/BrowseEvent.h"
#include "core/browser/Browser.h"
#include "core/browser/JavascriptReference.h"
#include "core/browser/NameOrIdReference.h"
#include "core/browser/RequestInfo.h"
#include "core/browser/VisibleTextReference.h"
#include "base/GenericException.h"
#include "base/Logging.h"

#include <log4cpp/Category.hh>

namespace ostrel {

namespace {

// Requests that began this long before the event still count as caused by it.
constexpr long EVENT_LEAD_MS = 500;
// Identity of elements across handles: the event's element wears a mark while the candidates
// are compared, since two handles of one element differ.
constexpr std::wstring_view SET_MARK = L"function() { this.__ostrelCaptureMark = true; }";
constexpr std::wstring_view HAS_MARK = L"function() { return this.__ostrelCaptureMark === true; }";
constexpr std::wstring_view CLEAR_MARK = L"function() { delete this.__ostrelCaptureMark; }";
// A page with more matches than this is not searched further for the element.
constexpr std::int32_t MAX_INDEX = 1000;

} // namespace

bool Navigation::captureReferences(std::shared_ptr<BrowseContext> context, std::shared_ptr<BrowseEvent>& event)
{
    if (m_browseContext && m_browseContext != context && (!context || !context->getEvent()))
        context = m_browseContext;
    if (!context)
        return false;
    event = context->getEvent();
    if (!event && context->getOpenerContext())
        event = context->getOpenerContext()->getEvent();
    // A click the page's listeners never reported (the page not yet hooked when the tester
    // clicked, an image's link followed before its report came) is still the element the view
    // found under the mouse: without it the navigation would have no reference at all.
    if (!event)
        event = context->getRawClickEvent();
    if (!event)
        return false;
    if (!context->getNavigations().empty())
        m_targetFrame = context->getNavigations().front().getTargetFrame();
    logInfo(log, L"Capturing navigation tag=%s id=%s name=%s", event->tag, event->id, event->name);

    std::shared_ptr<ElementReference> linkParent;
    if (event->tag == L"IMG" && event->parent && event->parent->tag == L"A") {
        if ((linkParent = VisibleTextReference::capture(*event->parent)))
            logInfo(log, L"Found link parent with visible text");
        else if (auto named = NameOrIdReference::capture(*event->parent)) {
            logInfo(log, L"Found link parent with name or id %s", named->getValue());
            linkParent = std::move(named);
        }
    }
    const std::shared_ptr<ElementReference> named = NameOrIdReference::capture(*event);
    const std::shared_ptr<ElementReference> visible = VisibleTextReference::capture(*event);
    const std::shared_ptr<ElementReference> script = JavascriptReference::capture(*event);
    for (const auto& reference : { named, visible, script })
        if (reference)
            m_references.push_back(reference);
    if (linkParent) {
        addReference(linkParent);
        return true;
    }
    if (visible && (event->tag == L"A" || event->isButton())) {
        selectReference(visible.get());
        return true;
    }
    if (visible && event->tag != L"SELECT")
        selectReference(visible.get());
    else if (named)
        selectReference(named.get());
    else if (script)
        selectReference(script.get());
    if (event->tag == L"SELECT" && event->hasOnChange) {
        logDebug(log, L"Recording onchange event for navigation");
        m_eventType = EVENT_CHANGE;
    }
    return getSelectedReference() != nullptr;
}

std::shared_ptr<BrowseEvent> Navigation::capture(
    const std::shared_ptr<BrowseContext>& context, const SubRequestFactory& makeSubRequest)
{
    std::shared_ptr<BrowseEvent> event;
    if (!captureReferences(context, event))
        return nullptr;
    if (m_isPassive && makeSubRequest && context) {
        RequestInfo::List records;
        RequestInfo::since(records, event->timeMs - EVENT_LEAD_MS);
        for (const BrowserNavigation& navigation : context->getNavigations()) {
            const RequestInfoUrlMatch match(navigation.getUrl());
            for (const RequestInfo::Ptr& record : records) {
                if (!match(record))
                    continue;
                logInfo(log, L"Found request %s for Navigation", record->url);
                if (!record->contentType.starts_with(L"image/"))
                    if (auto child = makeSubRequest(getDocument(), *record))
                        addItem(std::move(child));
                break;
            }
        }
    }
    if (const auto selected = getSelectedReference()) {
        if (event->elementIndex != -1)
            selected->setIndex(event->elementIndex);
        else if (Browser* browser = context ? context->getBrowser() : nullptr)
            computeIndex(*browser, event->element);
    }
    return event;
}

void Navigation::computeIndex(Browser& browser, const ElementHandle& element)
{
    const auto selected = getSelectedReference();
    if (!selected)
        return;
    selected->setIndex(0);
    if (element.isNull())
        return;
    try {
        browser.require<PageCapability>(BrowserCapability::Elements)
            .callOnElement(element, std::wstring(SET_MARK), "[]");
    } catch (const GenericException& error) {
        logWarn(log, L"Match index of the recorded element not found: %s", error.getMessage());
        return;
    }
    for (std::int32_t k = 0; k < MAX_INDEX; ++k) {
        selected->setIndex(k);
        const std::optional<ElementHandle> found = selected->findElement(browser);
        if (!found) {
            selected->setIndex(0);
            break;
        }
        if (browser.require<PageCapability>(BrowserCapability::Elements)
                .callOnElement(*found, std::wstring(HAS_MARK), "[]")
            == "true")
            break;
    }
    try {
        browser.require<PageCapability>(BrowserCapability::Elements)
            .callOnElement(element, std::wstring(CLEAR_MARK), "[]");
    } catch (const GenericException&) {
        // The page moved on: nothing is left to clean.
    }
}

} // namespace ostrel
