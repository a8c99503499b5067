// The commands of a recorded response's node: its source, its log section and the page itself
// shown by the windows, and a diff against another marked response.
#include "app/tree/CoreItemHandlers.h"

#include "app/tree/HandlerFactory.h"
#include "app/tree/ResponseViewHost.h"
#include "base/GenericException.h"
#include "base/Logging.h"
#include "base/TempFile.h"
#include "base/Text.h"
#include "core/browser/Response.h"
#include "core/model/MiscUtils.h"
#include "core/model/ScriptDocument.h"

#include <algorithm>

namespace ostrel {

namespace {
constexpr std::wstring_view SHOWING = L"Showing response %d in browser";
constexpr std::wstring_view LOADING = L"Loading %d bytes into browser";
constexpr std::wstring_view VIEWING_BODY = L"Viewing response body for item %d";
constexpr std::wstring_view VIEWING_LOG = L"Viewing logfile for item %d";
constexpr std::wstring_view DIFF_ERROR_LOG = L"Error occurred executing diff operation: %s";
constexpr std::wstring_view DIFF_EXTENSION = L"diff";

// The first Response among the marked ids that is not this one, in script order.
Response* findOtherMarked(ScriptItem& root, const Response& self, const std::vector<long>& marked)
{
    Response* found = nullptr;
    // A std::function because the walk calls itself by name. It goes depth first, parents before
    // children; once `found` is set, each level returns at its next check and the rest of the
    // script is not visited.
    const std::function<void(ScriptItem&)> walk = [&](ScriptItem& item) {
        for (const auto& child : item.getSubItems()) {
            if (found)
                return;
            auto* response = dynamic_cast<Response*>(child.get());
            // Items that are not responses give a null cast. With self 7 and marked { 7, 12 },
            // response 7 is skipped and 12 is found; an empty `marked` leaves `found` null.
            if (response && response != &self && std::ranges::find(marked, response->getId()) != marked.end()) {
                found = response;
                return;
            }
            walk(*child);
        }
    };
    walk(root);
    return found;
}
} // namespace

// Puts the BASE element right behind the opening head tag: with the tag at offset 6, the insertion
// goes to 6 + 6 = 12. Only the all-upper-case and all-lower-case forms without attributes match,
// the upper-case one being tried first; a page with neither comes back unchanged.
std::string ResponseHandler::insertBaseHref(std::string page, const std::wstring& url)
{
    for (const std::string_view head : { std::string_view("<HEAD>"), std::string_view("<head>") }) {
        const std::size_t at = page.find(head);
        if (at == std::string::npos)
            continue;
        page.insert(at + head.size(), "<BASE href='" + toUtf8(url) + "'/>");
        break;
    }
    return page;
}

bool ResponseHandler::showProperties(ScriptItem* /*target*/, WithUndo /*withUndo*/)
{
    showInBrowser();
    return false;
}

void ResponseHandler::showInBrowser()
{
    ResponseViewHost* host = getHost().getResponseViewHost();
    if (!host)
        return;
    // The BASE element goes into this local copy, so the recorded response keeps its content.
    std::string page = m_response.getContent();
    std::wstring baseUrl;
    // The innermost enclosing item with an address: relative links and images of the page
    // resolve against the request that fetched it.
    for (ScriptItem* ancestor = m_response.getParent(); ancestor; ancestor = ancestor->getParent()) {
        // A temporary handler, made only to ask for the address. If no ancestor gives one, the
        // page is shown as recorded, with an empty base URL.
        const std::unique_ptr<ItemHandler> handler = getFactory().createHandler(*ancestor);
        if (!handler)
            continue;
        if (const std::optional<std::wstring> url = handler->getResponseBaseUrl()) {
            page = insertBaseHref(std::move(page), *url);
            baseUrl = *url;
            break;
        }
    }
    logInfo(log, LOADING, static_cast<long>(page.size()));
    host->showPage(page, baseUrl);
}

// The result says whether the command is one of these four, not whether something was shown:
// without a host they still count as handled.
bool ResponseHandler::onCommand(unsigned command)
{
    ResponseViewHost* host = getHost().getResponseViewHost();
    switch (command) {
    case VIEW_SOURCE:
        logDebug(log, VIEWING_BODY, getItemId());
        if (host)
            host->showText(m_response.getContent(), {});
        return true;
    case VIEW_IN_BROWSER:
        logInfo(log, SHOWING, getItemId());
        showInBrowser();
        return true;
    case VIEW_LOG_SECTION:
        logDebug(log, VIEWING_LOG, getItemId());
        if (host)
            host->showText(toUtf8(m_response.getLogContent()), {});
        return true;
    case VIEW_DIFF:
        viewDiff();
        return true;
    default:
        return false;
    }
}

std::optional<MenuEntries> ResponseHandler::createPopupMenu(const std::vector<long>& multiSelection)
{
    // Kept for viewDiff, which looks for the second response among these ids when the command
    // arrives.
    m_marked = multiSelection;
    std::optional<MenuEntries> menu = ItemHandler::createPopupMenu(multiSelection);
    if (!menu)
        return menu;
    for (MenuEntry& entry : *menu) {
        if (entry.kind != MenuEntry::Kind::Command)
            continue;
        // This response is one side of the diff and the single marked item the other, so no mark
        // or several marks disable the entry.
        if (entry.id == VIEW_DIFF)
            entry.enabled = multiSelection.size() == 1;
        else if (entry.id == VIEW_SOURCE)
            entry.enabled = multiSelection.empty();
        else if (entry.id == VIEW_LOG_SECTION)
            entry.enabled = !m_response.getLogContent().empty();
    }
    return menu;
}

void ResponseHandler::viewDiff()
{
    ResponseViewHost* host = getHost().getResponseViewHost();
    if (!host)
        return;
    const DiffSettings settings = host->getDiffSettings();
    if (settings.program.empty()) {
        host->showMessage(std::wstring(NO_DIFF_PROGRAM));
        return;
    }
    ScriptItem* root = getDocument()->getScript();
    Response* other = root ? findOtherMarked(*root, m_response, m_marked) : nullptr;
    if (!other) {
        host->showMessage(std::wstring(NO_OTHER_RESPONSE));
        return;
    }
    try {
        // Private files (response bodies may hold session or personal data), removed once the
        // diff program is done with them.
        auto mine = std::make_shared<TempFile>();
        auto theirs = std::make_shared<TempFile>();
        mine->write(m_response.getContent());
        theirs->write(other->getContent());
        // The files are shared with the host because a diff program that is not waited for still
        // needs them after this function returns. Without captured output nothing is opened;
        // captured output that is empty is still a value and is shown.
        if (const std::optional<std::string> output = host->runDiff(settings, mine, theirs))
            host->showText(*output, std::wstring(DIFF_EXTENSION));
    } catch (const std::exception& e) {
        // Failing to create or write the files ends here just like failing to start the program:
        // logged, then shown to the user.
        const std::wstring message = MiscUtils::getErrorMessage(e);
        logError(log, DIFF_ERROR_LOG, message);
        host->showMessage(format(DIFF_FAILED, message));
    }
}

} // namespace ostrel
