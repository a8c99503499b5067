#include "ui/browser/ViewPopups.h"

#include "ui/browser/CBrowserView.h"
#include "app/browserhost/PopupCloseRecording.h"
#include "base/Logging.h"
#include "base/Text.h"
#include "core/browser/BrowserDocument.h"
#include "core/browser/BrowserList.h"
#include "core/engine/PlayDocument.h"
#include "core/model/ScriptDocument.h"

#include <algorithm>

namespace ostrel {

namespace {
log4cpp::Category& viewPopupsLog = logCategory("ViewPopups");

// The page's window name while it is still there; none when it cannot be read.
std::wstring windowNameOf(CBrowserView& popup)
{
    try {
        return popup.getWindowName();
    } catch (const std::exception& error) {
        logWarn(viewPopupsLog, L"Error while matching window name: %s", fromUtf8(error.what()));
        return {};
    }
}
} // namespace

ViewPopups::ViewPopups() = default;

ViewPopups::~ViewPopups() = default;

CBrowserView& ViewPopups::add(std::unique_ptr<CBrowserView> popup, ScriptDocument* document)
{
    Popup entry { std::move(popup), {} };
    CBrowserView& view = *entry.view;
    if (document) {
        // Scripts play in the new window: the engine waits for its completions as for any other.
        // While recording, the recorder reports them instead, once it has read the new page's forms.
        entry.completion = view.browseCompleteSignal.connect([opened = &view](std::shared_ptr<BrowseContext> context) {
            if (!opened->isRecording())
                opened->m_document->navigationCompleteSignal(context);
        });
        if (BrowserList* list = document->get<BrowserDocument>().getBrowserList()) {
            list->registerBrowser(&view);
            list->setActiveBrowser(&view);
        }
    }
    m_open.push_back(std::move(entry));
    return view;
}

bool ViewPopups::close(CBrowserView& popup)
{
    const auto found = std::find_if(
        m_open.begin(), m_open.end(), [&popup](const Popup& entry) { return entry.view.get() == &popup; });
    if (found == m_open.end())
        return false;
    if (BrowserList* list = popup.m_document ? popup.m_document->get<BrowserDocument>().getBrowserList() : nullptr)
        list->unregister(&popup);
    found->completion.disconnect();
    if (popup.m_document && popup.isRecording())
        recordPopupClosed(*popup.m_document, windowNameOf(popup));
    popup.stopAndHide();
    // Its own handlers may be on the stack: destroyed on the opener's next tick.
    m_closed.push_back(std::move(*found));
    m_open.erase(found);
    return true;
}

void ViewPopups::reap()
{
    // The opener's tick may run inside a closed popup's own wait (its event delivery pumps Qt's
    // events): a popup that is still on the stack, or whose popups are, goes on a later tick.
    std::erase_if(m_closed, [](const Popup& popup) { return !popup.view->isOnStack(); });
}

bool ViewPopups::isOnStack() const
{
    const auto onStack = [](const Popup& popup) { return popup.view->isOnStack(); };
    return std::any_of(m_open.begin(), m_open.end(), onStack) || std::any_of(m_closed.begin(), m_closed.end(), onStack);
}

std::vector<CBrowserView*> ViewPopups::list() const
{
    std::vector<CBrowserView*> popups;
    for (const Popup& popup : m_open)
        popups.push_back(popup.view.get());
    return popups;
}

void ViewPopups::clear(ScriptDocument* document)
{
    m_closed.clear();
    while (!m_open.empty()) {
        if (BrowserList* list = document ? document->get<BrowserDocument>().getBrowserList() : nullptr)
            list->unregister(m_open.back().view.get());
        m_open.pop_back();
    }
}

} // namespace ostrel
