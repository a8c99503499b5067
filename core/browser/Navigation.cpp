/*
 * Plays one step of a script that finds an element in a page and clicks it, hovers over it or
 * signals a change on it, or that follows a link by its text. The step keeps a list of element
 * references, one of them selected, and property reads and writes go to that one. execute calls
 * resolve, which acts on the element or falls back to followLink. Flags set by execute then tell
 * tick whether to wait for recorded sub-requests, for the passive time or for a page that may
 * never begin. Loading and storing branch on the schema number, so older files still open.
 */
#include "core/browser/Navigation.h"
#include "core/browser/PageCapability.h"
#include "core/model/PropertyFields.h"

#include "core/browser/BrowseContext.h"
#include "core/browser/BrowseTracker.h"
#include "core/browser/Browser.h"
#include "core/browser/ElementReference.h"
#include "core/browser/RequestInfo.h"
#include "core/browser/Link.h"
#include "core/browser/RequestUtils.h"
#include "core/archive/ArchiveException.h"
#include "core/archive/CXArchive.h"
#include "core/engine/ExecutionContext.h"
#include "core/engine/ResponsesItem.h"
#include "core/model/PreferenceSource.h"
#include "core/model/ScriptDocument.h"
#include "core/model/ScriptIterator.h"
#include "core/browser/BrowserDocument.h"
#include "base/GenericException.h"
#include "base/Logging.h"

#include <log4cpp/Category.hh>

namespace ostrel {

// The schema number given here is what serializeReferences and serializeTail compare with when
// they read a file. A new stored value needs a higher number and a branch of its own, or files
// written before it would be read out of step.
OSTREL_IMPLEMENT_SERIAL(Navigation, "Navigation", Navigation::SCHEMA | VERSIONABLE_SCHEMA, &Playable::s_runtimeClass)

log4cpp::Category& Navigation::log = logCategory("Navigation");

namespace {

constexpr std::wstring_view UNKNOWN_TYPE = L"Attempt to add unknown reference type %d";
constexpr std::wstring_view INVALID_TYPE = L"Attempt to set invalid reference type %d";
constexpr std::wstring_view UNPARSABLE_TYPE = L"Unable to parse reference type %s to integer";
constexpr std::wstring_view NO_REFERENCE = L"Navigation %d has no element reference set and cannot be executed.";
constexpr std::wstring_view NOT_RESOLVED
    = L"Unable to resolve navigation type %s with reference %s with filter %s to page element";
constexpr std::wstring_view NOT_DISPLAYED = L"Navigation %d cannot be played because it is not displayed";
constexpr std::wstring_view NO_PAGE
    = L"Navigation %d loaded no page: nothing was requested and the browser was quiet for %d ms";
constexpr std::wstring_view ONCHANGE_FAILED = L"Error invoking onchange method on navigation %s (id=%d): %s";
constexpr std::wstring_view NO_LINK = L"Could not find link %s on current page";
constexpr std::wstring_view NO_TARGET = L"Unable to find target window %s for Navigation - using main window instead";
constexpr std::wstring_view NOT_FOUND_INFO = L"Cannot resolve element for navigation %d in window 0x%x.";
constexpr std::wstring_view FOUND_INFO = L"Found element %s for navigation in window 0x%x.";
constexpr std::wstring_view SUBREQUESTS_FOUND
    = L"Found subrequests: moving to browser to quiescence mode to wait for completion.";
// The first number may exceed the second: with 3 recorded requests and 5 ended, the log reads 5/3.
constexpr std::wstring_view SUBREQUESTS_DONE = L"%d/%d subrequests complete for navigation %d";
constexpr std::wstring_view SUBREQUESTS_MISSING
    = L"Navigation %d ended after %d ms with %d of its %d recorded subrequests: the others never started";
// The class of the recorded requests a passive navigation keeps as its children.
constexpr std::string_view SUB_REQUEST_CLASS = "Request";
// A stored count beyond this is a damaged file: no recorder makes more than a handful.
constexpr std::int32_t MAX_REFERENCES = 10000;

// Visible when neither it nor an ancestor is display:none or visibility:hidden.
constexpr std::wstring_view IS_VISIBLE = LR"js(function() {
  for (let e = this; e && e.nodeType === 1; e = e.parentElement) {
    const style = e.ownerDocument.defaultView.getComputedStyle(e);
    if (style.display === 'none' || style.visibility === 'hidden') return false;
  }
  return true;
})js";
// The tag and outer HTML, for the log.
constexpr std::wstring_view OUTER_HTML = L"function() { return this.outerHTML; }";
// A click as a script gives it: mouse down and up, then the element's click(); a passive click
// leaves the focus in a field.
constexpr std::wstring_view CLICK = LR"js(function(passive) {
  const mouse = type => this.dispatchEvent(new MouseEvent(type, { bubbles: true, cancelable: true, view: window, button: 0 }));
  mouse('mousedown');
  mouse('mouseup');
  this.click();
  if (passive && ['INPUT', 'TEXTAREA', 'BUTTON', 'SELECT'].includes(this.tagName)) this.focus();
})js";
// The change of a drop-down or field as the page's handlers see it.
constexpr std::wstring_view CHANGE = L"function() { this.dispatchEvent(new Event('change', { bubbles: true })); }";
// The pointer moving onto the element, with no button.
constexpr std::wstring_view HOVER = LR"js(function() {
  this.scrollIntoView();
  for (const type of ['mouseover', 'mouseenter', 'mousemove'])
    this.dispatchEvent(new MouseEvent(type, { bubbles: type !== 'mouseenter', view: window }));
})js";

// Turns the browser's address into a number for the log's 0x%x, so that lines about different
// windows can be told apart.
std::uintptr_t identity(const Browser* browser) { return reinterpret_cast<std::uintptr_t>(browser); }

} // namespace

Navigation::Navigation()
{
    propertyTable().declare();
    // These three have no field in Navigation: they are registered by name, and getProperty and
    // setProperty pass them on to the selected reference.
    for (const wchar_t* name : { L"reference", L"referenceType", L"filterType" })
        registerCustomProperty(L"Navigation", name);
}

Navigation::Navigation(ScriptDocument* document, std::shared_ptr<BrowseContext> context)
    : Playable(document)
    , m_browseContext(std::move(context))
{
    propertyTable().declare();
    for (const wchar_t* name : { L"reference", L"referenceType", L"filterType" })
        registerCustomProperty(L"Navigation", name);
}

// Delegates with no browse context, then adds a link text reference, which becomes the selected
// one at index 0. The target frame comes into play when followLink navigates, not when an element
// is clicked.
Navigation::Navigation(ScriptDocument* document, const std::wstring& linkText, const std::wstring& targetFrame)
    : Navigation(document, nullptr)
{
    m_targetFrame = targetFrame;
    addReference(makeLinkTextReference(linkText));
}

Navigation::~Navigation() = default;

const PropertyTable<Navigation>& Navigation::propertyTable()
{
    using P = ItemProperty<Navigation>;
    // Each plain field is marked notArchived because the two archived rows at the end store them
    // by hand, with checks on the schema. Keep serializeReferences ahead of serializeTail, since
    // the tail's values belong after the references in the stored form. The default of -1 for
    // selectedReference means that none is selected.
    static const P properties[] = {
        P(L"targetFrame", &Navigation::m_targetFrame, L"").notArchived(),
        P(L"continueOnFailure", &Navigation::m_continueOnFailure, true).notArchived(),
        P(L"eventType", &Navigation::m_eventType, EVENT_CLICK).notArchived(),
        P(L"isPassive", &Navigation::m_isPassive, false).notArchived(),
        P(L"passiveTimeoutMs", &Navigation::m_passiveTimeoutMs, 1000).notArchived(),
        P(L"selectedReference", &Navigation::m_selectedReference, -1).notArchived(),
        P(L"useRegex", &Navigation::m_useRegex, false).notArchived(),
        P(L"allowHidden", &Navigation::m_allowHidden, true).notArchived(),
        P::archived(&Navigation::serializeReferences),
        P::archived(&Navigation::serializeTail),
    };
    static const PropertyTable<Navigation> table(L"Navigation", properties);
    return table;
}

OSTREL_DESCRIBE_FIELDS(Navigation)

// --- references -----------------------------------------------------------------------------

std::shared_ptr<ElementReference> Navigation::getSelectedReference() const
{
    // An index of -1 or one past the end gives null, not an error. The check matters after loading
    // too, because the stored index is read before the list and is not compared with its length.
    if (m_selectedReference < 0 || static_cast<std::size_t>(m_selectedReference) >= m_references.size())
        return nullptr;
    return m_references[static_cast<std::size_t>(m_selectedReference)];
}

// Returns the first match in list order. Entries are dereferenced unchecked, so the list must
// never hold a null reference; selectReferenceType and the loading code test for null before they
// add one.
std::shared_ptr<ElementReference> Navigation::findReferenceOfType(int type) const
{
    for (const auto& reference : m_references)
        if (reference->isType(type))
            return reference;
    return nullptr;
}

// Compares addresses, not values. A reference that is not in the list leaves the selection as it
// was.
void Navigation::selectReference(const ElementReference* reference)
{
    for (std::size_t i = 0; i < m_references.size(); ++i)
        if (m_references[i].get() == reference)
            m_selectedReference = static_cast<std::int32_t>(i);
}

// The newest reference becomes the selected one: adding a third sets the index to 2. Callers rely
// on this and do not select it themselves.
void Navigation::addReference(std::shared_ptr<ElementReference> reference)
{
    m_references.push_back(std::move(reference));
    m_selectedReference = static_cast<std::int32_t>(m_references.size()) - 1;
}

// Keeps one reference per kind where it can: a kind already in the list is selected again with the
// value, filter and index it had, so switching back and forth loses nothing. A newly created one
// does not take over the value of the reference selected before.
void Navigation::selectReferenceType(int type)
{
    if (const auto existing = findReferenceOfType(type)) {
        selectReference(existing.get());
        return;
    }
    auto created = ElementReference::fromType(type);
    // A kind that fromType does not know leaves both the list and the selection unchanged.
    if (!created) {
        logWarn(log, UNKNOWN_TYPE, type);
        return;
    }
    addReference(std::move(created));
}

// Builds the default kind of reference, limited to links by its filter. It serves the link text
// constructor, a value set while nothing is selected, and files from before schema 3, which stored
// no kind.
std::shared_ptr<ElementReference> Navigation::makeLinkTextReference(const std::wstring& text)
{
    auto reference = ElementReference::fromType(ElementReference::REFERENCE_TYPE_TEXT);
    reference->setValue(text);
    reference->setFilter(std::make_shared<ElementFilter>(ElementFilter::FILTER_TYPE_LINKS));
    return reference;
}

std::wstring Navigation::getValue() const
{
    const auto reference = getSelectedReference();
    return reference ? reference->getValue() : std::wstring();
}

// Unlike setFilterType and setIndex, which do nothing without a selected reference, this creates a
// link text reference to hold the value.
void Navigation::setReferenceValue(const std::wstring& text)
{
    if (const auto reference = getSelectedReference())
        reference->setValue(text);
    else
        addReference(makeLinkTextReference(text));
}

std::wstring Navigation::getFilterType() const
{
    const auto reference = getSelectedReference();
    return reference && reference->getFilter() ? reference->getFilter()->getType() : std::wstring();
}

void Navigation::setFilterType(const std::wstring& type)
{
    const auto reference = getSelectedReference();
    if (reference && reference->getFilter())
        reference->getFilter()->setType(type);
}

// Gives 0 when nothing is selected, the same as for a reference whose index is 0, so the result
// cannot tell the two apart.
std::int32_t Navigation::getIndex() const
{
    const auto reference = getSelectedReference();
    return reference ? reference->getIndex() : 0;
}

void Navigation::setIndex(std::int32_t index)
{
    if (const auto reference = getSelectedReference())
        reference->setIndex(index);
}

int Navigation::getReferenceType() const
{
    const auto reference = getSelectedReference();
    return reference ? reference->getType() : ElementReference::REFERENCE_TYPE_NONE;
}

namespace {
// Empty text, text that does not start with a number and numbers beyond the range of int make stoi
// throw. That becomes an empty result, which lets setProperty warn and return false while the old
// value stays.
std::optional<int> parseInt(std::wstring_view text)
{
    try {
        std::size_t used = 0;
        const std::wstring copy(text);
        const int value = std::stoi(copy, &used, 10);
        return value;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}
} // namespace

std::wstring Navigation::getProperty(std::wstring_view name) const
{
    if (name == L"reference")
        return getValue();
    if (name == L"filterType")
        return getFilterType();
    if (name == L"index")
        return std::to_wstring(getIndex());
    if (name == L"referenceType")
        return std::to_wstring(getReferenceType());
    return Playable::getProperty(name);
}

// The order of calls matters, because reference, filterType and index act on whichever reference
// is selected at that moment. Setting reference first and a different referenceType afterwards
// leaves the text on the old reference, so set the type first.
bool Navigation::setProperty(std::wstring_view name, std::wstring_view value)
{
    if (name == L"reference") {
        setReferenceValue(std::wstring(value));
        return true;
    }
    if (name == L"filterType") {
        setFilterType(std::wstring(value));
        return true;
    }
    if (name == L"index") {
        const auto index = parseInt(value);
        if (!index) {
            logWarn(log, L"Unable to parse index %s to integer", std::wstring(value));
            return false;
        }
        setIndex(*index);
        return true;
    }
    if (name == L"referenceType") {
        const auto type = parseInt(value);
        if (!type) {
            logWarn(log, UNPARSABLE_TYPE, std::wstring(value));
            return false;
        }
        // REFERENCE_TYPE_MAX is an exclusive bound: the value itself is refused, as is anything
        // above it.
        if (*type >= ElementReference::REFERENCE_TYPE_MAX) {
            logWarn(log, INVALID_TYPE, *type);
            return false;
        }
        selectReferenceType(*type);
        return true;
    }
    return Playable::setProperty(name, value);
}

// --- stored form ----------------------------------------------------------------------------

void Navigation::serializePayload(CXArchive& archive, unsigned version)
{
    // The base class's part comes first in the stored form, so it must be handled first both when
    // storing and when loading.
    Playable::serializePayload(archive, version);
    propertyTable().archive(*this, archive, archivedFormat(archive, version, s_runtimeClass));
}

// Handles the stored layouts by schema. A schema 1 file holds reference and targetFrame, and its
// text becomes a link text reference. A schema 5 file holds reference, targetFrame,
// continueOnFailure, referenceType and elementFilter, from which one reference is rebuilt. From
// schema 6 on, the leading text is gone and a whole list follows continueOnFailure.
void Navigation::serializeReferences(CXArchive& archive, const ArchivedFormat& archived)
{
    const std::uint32_t schema = archived.schema;
    const bool storing = archive.isStoring();
    // Files before schema 6 hold one reference: its value first, its kind and filter later.
    std::wstring oldReference = getValue();
    if (schema < 6)
        storing ? (void)archive.out(L"reference", oldReference) : (void)archive.in(L"reference", oldReference);
    // These io calls run in both directions, so their order is the file's order and cannot change
    // without a new schema.
    io(archive, L"targetFrame");
    if (schema >= 2)
        io(archive, L"continueOnFailure");
    if (schema >= 6) {
        serializeReferenceList(archive);
        return;
    }
    if (schema >= 3) {
        std::int32_t type = getReferenceType();
        std::wstring filter = getFilterType();
        if (storing) {
            archive.out(L"referenceType", type).out(L"elementFilter", filter);
            return;
        }
        archive.in(L"referenceType", type).in(L"elementFilter", filter);
        // The old list is dropped before the stored reference is added, so loading into an item
        // that already has references does not append to them. If the stored kind is unknown, the
        // item ends up with no reference, and resolve then warns and ends the step.
        m_references.clear();
        m_selectedReference = -1;
        if (auto reference = ElementReference::fromType(type)) {
            reference->setValue(oldReference);
            reference->setFilter(std::make_shared<ElementFilter>(filter));
            addReference(std::move(reference));
        }
    } else if (!storing) {
        m_references.clear();
        addReference(makeLinkTextReference(oldReference));
    }
}

// The layout is the selected index, then a nested group with the count and the references. Each
// path that returns normally must call unnest once to match nest, which is why the storing branch
// does so before its early return.
void Navigation::serializeReferenceList(CXArchive& archive)
{
    io(archive, L"selectedReference");
    archive.nest(L"references");
    if (archive.isStoring()) {
        archive.out(L"count", static_cast<std::int32_t>(m_references.size()));
        for (const auto& reference : m_references)
            archive.out(reference);
        archive.unnest();
        return;
    }
    std::int32_t count = 0;
    archive.in(L"count", count);
    if (count < 0 || count > MAX_REFERENCES)
        throw ArchiveException(ArchiveException::generic, L"A stored navigation has an impossible reference count");
    // The references are gathered in a local list and moved into the member after the last one is
    // read. A damaged entry that throws midway therefore leaves m_references as it was.
    References references;
    for (std::int32_t i = 0; i < count; ++i) {
        std::shared_ptr<Persistent> object;
        archive.in(object);
        // The archive hands back any persistent object, so the cast checks that it really is an
        // element reference. A null object fails the same test, which keeps nulls out of the list.
        auto reference = std::dynamic_pointer_cast<ElementReference>(object);
        if (!reference)
            throw ArchiveException(ArchiveException::generic, L"A stored navigation holds no element reference");
        references.push_back(std::move(reference));
    }
    archive.unnest();
    m_references = std::move(references);
}

void Navigation::serializeTail(CXArchive& archive, const ArchivedFormat& archived)
{
    const std::uint32_t schema = archived.schema;
    // Files before schema 4 stored no event type and are played as clicks.
    if (schema >= 4)
        io(archive, L"eventType");
    else
        m_eventType = EVENT_CLICK;
    if (schema >= 5) {
        io(archive, L"isPassive");
        io(archive, L"passiveTimeoutMs");
    }
    if (schema >= 7)
        io(archive, L"useRegex");
    // Files before schema 8 had no such setting; true lets their steps go on acting on hidden
    // elements instead of failing the visibility check in resolve.
    if (schema >= 8)
        io(archive, L"allowHidden");
    else
        m_allowHidden = true;
}

// --- play -----------------------------------------------------------------------------------

Browser* Navigation::resolveBrowser()
{
    // Falls back to the document's primary browser with a warning, and gives null when there is
    // neither. The code that runs on each tick repeats this lookup without calling here, since the
    // warning would otherwise be issued again on every tick.
    Browser* browser = getTargetBrowser();
    if (!browser) {
        warning(NO_TARGET, getTargetWindow());
        if (ScriptDocument* document = getDocument())
            browser = document->get<BrowserDocument>().getPrimaryBrowser();
    }
    return browser;
}

bool Navigation::execute()
{
    // The state of an earlier run is cleared first, because the same item can be played again and
    // tick acts on these flags.
    m_waitingForSubRequests = false;
    m_passiveCompletionPending = false;
    m_expectedSubRequests = 0;
    if (m_isPassive)
        for (const auto& child : getSubItems())
            if (child->getRuntimeClass().name == SUB_REQUEST_CLASS)
                ++m_expectedSubRequests;
    const bool done = resolve();
    if (m_isPassive)
        m_passiveCompletionPending = true;
    // Set only for a step that has begun something and is not passive: a passive step ends by its
    // own time or its sub-requests, so checkPageNeverBegan must leave it alone.
    m_awaitingPage = !done && !m_isPassive;
    // The requests the action causes are counted by the browser from the action on (resolve
    // began a new browse); a browser that does not count them ends at the passive time.
    if (!done && m_expectedSubRequests > 0) {
        Browser* browser = getTargetBrowser();
        if (!browser && getDocument())
            browser = getDocument()->get<BrowserDocument>().getPrimaryBrowser();
        if (browser && browser->as<PageCapability>()) {
            logDebug(log, SUBREQUESTS_FOUND);
            m_waitingForSubRequests = true;
        }
    }
    return done;
}

// Ends the step, and returns true, in one of two cases. Either every started request has ended and
// at least the recorded number did, or the browser is quiet and the passive time is over, which
// adds a warning. With 3 recorded, 4 started and 3 ended it goes on waiting; at 4 of 4 it
// finishes. With 2 of 2 it waits until the passive time has passed.
bool Navigation::checkSubRequests()
{
    Browser* browser = getTargetBrowser();
    if (!browser && getDocument())
        browser = getDocument()->get<BrowserDocument>().getPrimaryBrowser();
    PageCapability* counter = browser ? browser->as<PageCapability>() : nullptr;
    if (!counter)
        return false;
    const std::optional<PageRequestCounts> counts = counter->getRequestCounts();
    const bool quiet = counts->ended >= counts->started;
    if (quiet && counts->ended >= m_expectedSubRequests) {
        logInfo(
            log, SUBREQUESTS_DONE, static_cast<long>(counts->ended), static_cast<long>(m_expectedSubRequests), getId());
    } else if (quiet && getElapsedMs() > m_passiveTimeoutMs) {
        warning(SUBREQUESTS_MISSING, getId(), getElapsedMs(), static_cast<long>(counts->ended),
            static_cast<long>(m_expectedSubRequests));
    } else {
        return false;
    }
    // Both flags are cleared before finished() so that a later tick cannot finish the same run a
    // second time.
    m_waitingForSubRequests = false;
    m_passiveCompletionPending = false;
    finished();
    return true;
}

// True means the step is over with nothing under way, mostly after a warning. After an action or a
// started link navigation the result is false, and the end comes later through tick or
// onNavigationComplete.
bool Navigation::resolve()
{
    Browser* browser = resolveBrowser();
    const auto reference = getSelectedReference();
    if (!reference) {
        warning(NO_REFERENCE, getId());
        return true;
    }
    if (!browser)
        return false;
    // The regex setting is kept on the navigation, not on the reference, so it is handed over
    // before each search.
    reference->setUseRegex(m_useRegex);
    PageCapability* page = browser->as<PageCapability>();
    if (!page) {
        // Without a DOM a link is still found by its text in the page received.
        if (reference->isType(ElementReference::REFERENCE_TYPE_TEXT))
            return followLink(reference->getValue());
        warning(notAvailableText(BrowserCapability::Elements));
        return true;
    }
    const std::optional<ElementHandle> element = reference->findElement(*browser);
    if (!element) {
        // A text reference gets a second chance through the browser's own link lookup. Other kinds
        // have no such fallback and end the step with a warning.
        if (reference->isType(ElementReference::REFERENCE_TYPE_TEXT)) {
            logInfo(log, NOT_FOUND_INFO, getId(), identity(browser));
            return followLink(reference->getValue());
        }
        const auto filter = reference->getFilter();
        warning(NOT_RESOLVED, fromUtf8(reference->getRuntimeClass().name), reference->getValue(),
            filter ? filter->getType() : std::wstring(L"(None)"));
        return true;
    }
    // The level is tested first because fetching the outer HTML means running a script in the
    // page, which is wasted when the line is not logged.
    if (log.isInfoEnabled())
        logInfo(log, FOUND_INFO, fromUtf8(page->callOnElement(*element, std::wstring(OUTER_HTML), "[]")),
            identity(browser));
    // The script's result arrives as JSON text, hence the comparison with the string "true".
    // Anything else counts as not displayed.
    if (!m_allowHidden && page->callOnElement(*element, std::wstring(IS_VISIBLE), "[]") != "true") {
        // The warning recomputes the summary from the item's children: the failure goes after it.
        warning(NOT_DISPLAYED, getId());
        getSummary().played(0, false);
        return true;
    }
    act(*browser, *element);
    return false;
}

void Navigation::act(Browser& browser, const ElementHandle& element)
{
    PageCapability& page = browser.require<PageCapability>(BrowserCapability::Elements);
    // The action may load a page: a new browse begins with it and ends the item.
    browser.resetState();
    switch (m_eventType) {
    case EVENT_CLICK:
        (void)page.callOnElement(element, std::wstring(CLICK), m_isPassive ? "[true]" : "[false]");
        break;
    case EVENT_HARDWARE_CLICK:
        page.clickElement(element);
        break;
    // A double click is sent as two hardware clicks in a row on the same element.
    case EVENT_HARDWARE_DOUBLE_CLICK:
        page.clickElement(element);
        page.clickElement(element);
        break;
    case EVENT_HOVER:
        (void)page.callOnElement(element, std::wstring(HOVER), "[]");
        break;
    // Covers the change event and any stored event type without a case above. Here a script error
    // is turned into a warning and the step carries on, whereas errors from the other actions go
    // up to the caller.
    default:
        try {
            (void)page.callOnElement(element, std::wstring(CHANGE), "[]");
        } catch (const GenericException& error) {
            warning(ONCHANGE_FAILED, getValue(), getId(), error.getMessage());
        }
        break;
    }
}

// Follows a link by URL instead of clicking it, so no mouse events reach the page. The result has
// the same meaning as in resolve: true when the step is over, false once the navigation has been
// started.
bool Navigation::followLink(const std::wstring& text)
{
    Browser* browser = resolveBrowser();
    if (!browser)
        return true;
    try {
        ScriptDocument* document = getDocument();
        const auto expand
            = [&](const std::wstring& value) { return document ? document->expandVariables(value) : value; };
        // Variables are expanded twice, with XML entities replaced in between: a variable whose
        // text was written with entities can be recognised only after they are replaced.
        std::wstring expanded = expand(text);
        RequestUtils::replaceXmlEntities(expanded);
        expanded = expand(expanded);
        const std::shared_ptr<Link> link = browser->resolveLink(expanded);
        if (!link) {
            warning(NO_LINK, expanded);
            return true;
        }
        browser->resetState();
        browser->navigate({ link->getUrl(), m_targetFrame, {}, {} });
        return false;
    } catch (const GenericException& error) {
        // A failure is logged and the step is counted as failed and over, so the exception does
        // not leave this method.
        logError(log, L"%s", error.getMessage());
        getSummary().played(0, false);
        return true;
    }
}

bool Navigation::checkPageNeverBegan()
{
    // An item with its own time-out is left to the base tick, so this check serves only items that
    // have none.
    if (!m_awaitingPage || (getTimeoutEnabled() && getTimeoutSeconds() > 0))
        return false;
    ScriptDocument* document = getDocument();
    PreferenceSource* preferences = document ? document->getPreferences() : nullptr;
    const long quietMs = preferences
        ? preferences->getInt(BrowseTracker::INCOMPLETE_PAGE_TIME, BrowseTracker::INCOMPLETE_PAGE_TIME_DEFAULT)
        : BrowseTracker::INCOMPLETE_PAGE_TIME_DEFAULT;
    // Both the step and the network must have been quiet long enough. With quietMs at 3000, a step
    // 4000 ms old whose last network activity was 1000 ms ago still waits.
    if (getElapsedMs() < quietMs || RequestInfo::quiescenceTimeMs() < quietMs)
        return false;
    Browser* browser = getTargetBrowser();
    if (!browser && document)
        browser = document->get<BrowserDocument>().getPrimaryBrowser();
    PageCapability* counter = browser ? browser->as<PageCapability>() : nullptr;
    if (!counter || counter->getRequestCounts().started > 0)
        return false; // a page began: the browser says when it is complete
    // A click that loads nothing would hold play for ever (and an unattended run with it): the
    // page's time-out ends it as the item's own would.
    m_awaitingPage = false;
    warning(NO_PAGE, getId(), quietMs);
    if (ExecutionContext* record = newestExecution())
        record->setStatus(ExecutionContext::TIMED_OUT);
    // Without a responses item there are no statistics to update, but the step is finished all the
    // same.
    if (ResponsesItem* responses = getResponses()) {
        responses->getNonRecordedStats().timeout(getId());
        responses->setModified(getId());
    }
    finished();
    return true;
}

void Navigation::tick()
{
    // Waiting for the recorded sub-requests: a request still under way keeps the item waiting
    // past the passive time, bounded only by the item's own time-out (the base tick), so a page
    // that never falls quiet cannot hold play for ever when a time-out is set.
    if (m_waitingForSubRequests && checkSubRequests())
        return;
    // Needs no test for passive steps, because execute leaves m_awaitingPage false for them.
    if (checkPageNeverBegan())
        return;
    // The comparison is strict: with 1000 ms, a tick at exactly 1000 goes on to the base tick and
    // one at 1001 finishes the step. The pending flag lets this happen once per run; after that,
    // ticks go straight to the base class.
    if (m_isPassive && !m_waitingForSubRequests && getElapsedMs() > m_passiveTimeoutMs) {
        if (m_passiveCompletionPending) {
            m_passiveCompletionPending = false;
            finished();
            return;
        }
    }
    Playable::tick();
}

void Navigation::onNavigationComplete(std::shared_ptr<PlayedBrowse> context)
{
    // The page did arrive, so the flag is cleared before finishing; otherwise a later tick could
    // still report that no page was loaded.
    m_awaitingPage = false;
    finishAfterNavigation(std::move(context));
}

} // namespace ostrel
