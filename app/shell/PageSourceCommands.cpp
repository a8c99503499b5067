/*
 * Takes the address of the page or frame shown in the active browser, hands it to the editor
 * callback, and puts requests for such addresses under one script step so that their source files
 * are monitored. Both entry points get hold of the step first, then try to add requests to it, and
 * take a step they made out again when no request could be added. The modified flag and the view
 * refresh come last, once at least one request is in the tree. A newly made step is undone as a
 * whole, together with the requests in it.
 */
#include "app/shell/PageSourceCommands.h"

#include "app/items/http/Request.h"
#include "app/items/save/SaveHost.h"
#include "app/shell/DocumentHints.h"
#include "app/shell/SourceMonitors.h"
#include "app/shell/SelectionSetterCommand.h"
#include "app/shell/TreeWalk.h"
#include "app/tree/DeleteUndo.h"
#include "app/tree/HandlerFactoryOwner.h"
#include "app/tree/ItemHandler.h"
#include "base/Logging.h"
#include "core/browser/Browser.h"
#include "core/browser/PageCapability.h"
#include "core/engine/PlayDocument.h"
#include "core/engine/Script.h"
#include "core/engine/Step.h"

#include <algorithm>
#include <memory>
#include <optional>

namespace ostrel {

// Messages appear under the category "CMainFrame", not under one named after this class.
log4cpp::Category& PageSourceCommands::log = logCategory("CMainFrame");

namespace {

// Holds copies of the strings, so they stay valid after the frame list is gone and while the
// editor callback runs.
struct PageFrame {
    std::wstring url;
    std::wstring name;
};

// The page's frame that holds the focus or the selection, else its top document; none without a page.
std::optional<PageFrame> activeFrame(Browser& browser)
{
    const std::optional<FrameId> active = SelectionSetterCommand::findActiveFrame(browser);
    const FrameTree frames = browser.require<PageCapability>(BrowserCapability::Elements).getFrames();
    if (active) {
        const auto found
            = std::find_if(frames.begin(), frames.end(), [&](const FrameInfo& frame) { return frame.id == *active; });
        // An active frame that is not in the list falls through to the top document instead of
        // ending the search with nothing.
        if (found != frames.end())
            return PageFrame { found->url, found->name };
    }
    const std::wstring location = browser.getCurrentLocation();
    if (location.empty())
        return std::nullopt;
    // The empty name leaves the target frame of a request made from this empty as well.
    return PageFrame { location, {} };
}

} // namespace

PageSourceCommands::PageSourceCommands(
    PlayDocument& document, SaveHost& saving, SourceMonitors& monitors, SourceEditor editor)
    : m_document(document)
    , m_saving(saving)
    , m_monitors(monitors)
    , m_editor(std::move(editor))
{
}

Step* PageSourceCommands::findMonitoringStep()
{
    // The static cast holds because the predicate accepts nothing but a Step, and a null result
    // stays null through it.
    return static_cast<Step*>(findInTree(*m_document.getScript(), [](ScriptItem& item) {
        auto* step = dynamic_cast<Step*>(&item);
        return step && step->getName() == MONITORING_STEP;
    }));
}

Step& PageSourceCommands::monitoringStep(bool& made)
{
    if (Step* step = findMonitoringStep()) {
        made = false;
        return *step;
    }
    logInfo(log, CREATING_STEP);
    // Callers need this to choose what undo deletes and whether a step left without requests must
    // go again.
    made = true;
    return static_cast<Step&>(
        *m_document.getScript()->addItem(std::make_unique<Step>(&m_document, std::wstring(MONITORING_STEP))));
}

Request* PageSourceCommands::addMonitoredRequest(Step& step, const std::wstring& url, const std::wstring& frameName)
{
    Request::Recorded recorded;
    recorded.url = url;
    recorded.targetFrame = frameName;
    auto request = std::make_unique<Request>(&m_document, recorded);
    // The file is looked up before the request joins the step, so a failed lookup leaves the tree
    // untouched.
    const std::wstring file = m_monitors.findSourceFile(*request, url);
    if (file.empty())
        return nullptr; // the request goes with this scope
    // Ownership moves to the step here; from now on the pointer only refers to the request.
    auto* added = static_cast<Request*>(step.addItem(std::move(request)));
    m_monitors.monitor(*added, file, FindSource::No);
    return added;
}

Request* PageSourceCommands::editPageSource(Monitor monitor)
{
    Browser* browser = m_document.getActiveBrowser();
    const std::optional<PageFrame> frame = browser ? activeFrame(*browser) : std::nullopt;
    if (!frame)
        return nullptr;
    m_editor(frame->url);
    // The editor has opened in both modes by now, so null here is the normal result and not a
    // failure.
    if (monitor == Monitor::No)
        return nullptr;

    bool made = false;
    Step& step = monitoringStep(made);
    Request* added = addMonitoredRequest(step, frame->url, frame->name);
    if (!added) {
        if (made)
            removeStep(step); // a new step goes unused
        return nullptr;
    }
    // With a new step the undo record names the step, which takes the request with it; with a step
    // that was already there it names the request alone, so that the step's other requests stay.
    m_document.addUndo(std::make_shared<DeleteUndo>(made ? step.getId() : added->getId(), Undo::Chained::No));
    m_saving.setModifiedFlag(true);
    m_document.updateViews(hints::GENERAL_REFRESH, nullptr);
    return added;
}

std::size_t PageSourceCommands::monitorPageSources()
{
    Browser* browser = m_document.getActiveBrowser();
    if (!browser)
        return 0;
    // The step is obtained before it is known whether any source file exists, which is why the end
    // of this method has to handle a count of zero.
    bool made = false;
    Step& step = monitoringStep(made);
    std::size_t added = 0;
    const FrameTree frames = browser->require<PageCapability>(BrowserCapability::Elements).getFrames();
    const std::wstring top = browser->getCurrentLocation();
    if (!top.empty() && addMonitoredRequest(step, top, {}))
        ++added;
    for (const FrameInfo& frame : frames) {
        // A frame without an address is skipped too, as there is no source to look for.
        if (frame.parent.isNull() || frame.url.empty())
            continue; // the top document, done above
        Request* request = addMonitoredRequest(step, frame.url, frame.name);
        if (!request)
            continue;
        ++added;
        if (!made)
            m_document.addUndo(std::make_shared<DeleteUndo>(request->getId(), Undo::Chained::No));
    }
    if (added == 0) {
        if (made)
            removeStep(step); // no "Monitoring" step is left behind empty
        return 0;
    }
    // One record for the new step also covers the requests inside it, so the loop adds none in
    // this case.
    if (made)
        m_document.addUndo(std::make_shared<DeleteUndo>(step.getId(), Undo::Chained::No));
    m_saving.setModifiedFlag(true);
    m_document.updateViews(hints::GENERAL_REFRESH, nullptr);
    return added;
}

void PageSourceCommands::removeStep(Step& step)
{
    // The result is dropped on purpose. Both callers return straight after this and do not use the
    // step again.
    static_cast<void>(takeItemFromScript(m_document, step.getId(), findHandlerFactory(m_document)));
}

} // namespace ostrel
