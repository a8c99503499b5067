#include "core/browser/SpiderItem.h"
#include "core/browser/PageCapability.h"
#include "core/model/PropertyFields.h"

#include "core/browser/BrowseContext.h"
#include "core/browser/Browser.h"
#include "core/browser/BrowserList.h"
#include "core/browser/Navigation.h"
#include "core/archive/CXArchive.h"
#include "core/engine/ResponseError.h"
#include "core/engine/ScriptEngine.h"
#include "core/engine/Step.h"
#include "core/model/ScriptDocument.h"
#include "core/model/ScriptIterator.h"
#include "core/engine/PlayDocument.h"
#include "core/browser/BrowserDocument.h"
#include "base/Logging.h"

#include <cstdlib>

namespace ostrel {

OSTREL_IMPLEMENT_SERIAL(SpiderItem, "SpiderItem", SpiderItem::SCHEMA | VERSIONABLE_SCHEMA, &Playable::s_runtimeClass)

log4cpp::Category& SpiderItem::log = logCategory("SpiderItem");

namespace {

constexpr std::wstring_view PLAN_EMPTY = L"Spider item finished:  plan is now empty";
constexpr std::wstring_view EXECUTING = L"Spider executing action of type %s";
constexpr std::wstring_view INACTIVITY = L"Spider inactivity timeout after %d ms - forcing completion.";
constexpr std::wstring_view COMPLETED = L"Spider %d completed action of type %s (id=%d). %d actions remaining.";
constexpr std::wstring_view POPPING = L"Spider %d popping played item from plan (id = %d)";
constexpr std::wstring_view CHILD_PLAYED = L"Spider %d finished playing child %d";
constexpr std::wstring_view EXHAUSTED = L"Spider %d exhausted plan";
constexpr std::wstring_view RETURNING_PARENT = L"Returning spider parent %d to WAITING_FOR_CHILDREN state";
constexpr std::wstring_view REGURGITATING
    = L"Regurgitating item in parent spider %d due to  unfinished child spider %d";
constexpr std::wstring_view TIMED_OUT = L"Timed out Spider Item %d - loop reset nedded";
constexpr std::wstring_view STILL_WAITING = L"Item %d finished while still WAITING_FOR_ACTIVITY:  forcing loop reset";
constexpr std::wstring_view FAILURE_CATEGORY = L"Spider Failure";

std::wstring typeName(const Playable* action)
{
    return action ? fromUtf8(action->getRuntimeClass().name) : std::wstring(L"<none>");
}

// The next item play would reach after `item`, found without the engine: the engine's own
// look-ahead counts and restarts the steps it leaves, which a question must not do.
Playable* nextPlayable(ScriptIterator& position, ScriptItem* item)
{
    const std::unique_ptr<ScriptIterator> cursor = position.clone();
    if (cursor->getFinished() || cursor->current() != item)
        cursor->seek(item);
    for (;;) {
        cursor->forward();
        if (cursor->getFinished())
            return nullptr;
        auto* playable = dynamic_cast<Playable*>(cursor->current());
        if (playable && playable->isActive() && !dynamic_cast<ResponseError*>(playable->getParent()))
            return playable;
    }
}

} // namespace

SpiderItem::SpiderItem() { propertyTable().declare(); }

SpiderItem::SpiderItem(ScriptDocument* document)
    : Playable(document)
{
    propertyTable().declare();
}

SpiderItem::~SpiderItem() = default;

const PropertyTable<SpiderItem>& SpiderItem::propertyTable()
{
    using P = ItemProperty<SpiderItem>;
    static const P properties[] = {
        P(L"browseLinks", &SpiderItem::m_browseLinks, true).since(FormatGate::Schema, 2),
        P(L"clickButtons", &SpiderItem::m_clickButtons, true).since(FormatGate::Schema, 2),
        P(L"captureResponses", &SpiderItem::m_captureResponses, false).since(FormatGate::Schema, 2),
        P(L"randomPopulate", &SpiderItem::m_randomPopulate, true).since(FormatGate::Schema, 2),
        P(L"navigationMode", &SpiderItem::m_navigationMode, MODE_NAVIGATION).since(FormatGate::Schema, 2),
        P(L"targetType", &SpiderItem::m_targetType, TARGET_ALL_FRAMES).since(FormatGate::Schema, 2),
        P(L"targetFrame", &SpiderItem::m_targetFrame, L"").since(FormatGate::Schema, 2),
        P(L"loopAutomatically", &SpiderItem::m_loopAutomatically, true).since(FormatGate::Schema, 3),
        P::archived(&SpiderItem::serializeExclusions),
        P(L"randomWalk", &SpiderItem::m_randomWalk, false).since(FormatGate::Schema, 5),
        // Files from before the filter was stored meant "no filtering", not the new default.
        P(L"filterDuplicateLinks", &SpiderItem::m_filterDuplicateLinks, 1)
            .since(FormatGate::Schema, 6)
            .olderFilesMean(std::int32_t { 0 }),
        P(L"closePopups", &SpiderItem::m_closePopups, false).since(FormatGate::Schema, 7),
    };
    static const PropertyTable<SpiderItem> table(L"SpiderItem", properties);
    return table;
}

OSTREL_DESCRIBE_FIELDS(SpiderItem)

void SpiderItem::serializeExclusions(CXArchive& archive)
{
    const ArchivedFormat format = archivedFormat(archive, 0, s_runtimeClass);
    if (format.schema < 4)
        return;
    if (archive.isStoring()) {
        archive.out(L"exclusions", m_exclusions);
        return;
    }
    m_exclusions.clear();
    archive.in(L"exclusions", m_exclusions);
}

void SpiderItem::serializePayload(CXArchive& archive, unsigned version)
{
    Playable::serializePayload(archive, version);
    propertyTable().archive(*this, archive, archivedFormat(archive, version, s_runtimeClass));
}

// --- plan ---------------------------------------------------------------------------------------

void SpiderItem::clearPlan()
{
    m_plan.clear();
    m_executedActions.clear();
    m_visitedLinks.clear();
    m_state = IDLE;
    setModified(getId());
}

SpiderItem* SpiderItem::findParentSpider() const
{
    for (ScriptItem* at = getParent(); at; at = at->getParent())
        if (auto* spider = dynamic_cast<SpiderItem*>(at))
            return spider;
    return nullptr;
}

// --- play ---------------------------------------------------------------------------------------

bool SpiderItem::execute()
{
    if (m_plan.empty())
        buildPlan();
    if (m_plan.empty()) {
        logInfo(log, PLAN_EMPTY);
        return true;
    }
    if (m_randomWalk) {
        const auto drop = static_cast<std::size_t>(std::rand()) % m_plan.size();
        m_plan.resize(m_plan.size() - drop);
    }
    if (SpiderItem* parent = findParentSpider())
        parent->m_state = CHILD_SPIDER_RUNNING;
    // The plan may be new or shorter: the node's label counts what is left.
    setModified(getId());
    if (ScriptDocument* document = getDocument())
        document->updateViews(0, nullptr);
    m_state = WAITING_FOR_ACTIVITY;
    if (Browser* browser = getTargetBrowser()) {
        // One connection, however many actions run: each would otherwise add a slot of its own.
        if (!m_newBrowseConnection.connected())
            m_newBrowseConnection = browser->browseStartedSignal.connect(
                [this](const std::shared_ptr<BrowseContext>&) { onNewBrowse(); });
        // The action's browse is a new one: what the last one collected (errors above all) must
        // not be taken for its outcome.
        browser->resetState();
    }
    Playable& action = *m_plan.back();
    logInfo(log, EXECUTING, typeName(&action));
    // The action waits for its page (waitForPageToLoad): it never announces itself as played,
    // so the engine's position stays on the spider; the browse it starts completes the spider.
    static_cast<void>(action.play());
    return false;
}

void SpiderItem::onNewBrowse()
{
    if (m_closePopupsPending)
        closePopupWindows();
    if (m_state == WAITING_FOR_ACTIVITY)
        m_state = WAITING_FOR_COMPLETION;
}

void SpiderItem::closePopupWindows()
{
    m_closePopupsPending = false;
    ScriptDocument* document = getDocument();
    BrowserList* browsers = document ? document->get<BrowserDocument>().getBrowserList() : nullptr;
    if (!browsers)
        return;
    // One pass over a copy: closing unregisters browsers (the off-screen engine's popups only
    // on a later tick), so walking the live list again after each close might never end.
    const std::vector<Browser*> open(browsers->begin(), browsers->end());
    for (Browser* browser : open)
        if (PageCapability* window = browser ? browser->as<PageCapability>() : nullptr; window && window->isPopup())
            window->close();
}

void SpiderItem::tick()
{
    Playable::tick();
    if (m_state != WAITING_FOR_ACTIVITY)
        return;
    logDebug(log, L"Spider tick");
    if (getElapsedMs() > INACTIVITY_TIMEOUT_MS) {
        logInfo(log, INACTIVITY, INACTIVITY_TIMEOUT_MS);
        onNavigationComplete(nullptr);
    }
}

void SpiderItem::onNavigationComplete(std::shared_ptr<PlayedBrowse> browse)
{
    // A nested spider's browse, or one that no action of ours started.
    if (m_state != WAITING_FOR_ACTIVITY && m_state != WAITING_FOR_COMPLETION)
        return;
    const Playable* next = m_plan.empty() ? nullptr : m_plan.back().get();
    logInfo(log, COMPLETED, getId(), typeName(next), next ? next->getId() : 0L, m_plan.size());
    m_state = WAITING_FOR_CHILDREN;
    watchItemsPlayed();
    Completion completion = completeAction(BrowseContext::from(browse));
    setModified(getId());
    Playable::onNavigationComplete(std::move(completion.kept));
    if (completion.failed)
        resetLoop();
    else
        onItemPlayed(this);
    finished();
    resetBrowseContext();
    if (m_randomWalk) {
        // A plan of the next page for the next pass; this pass goes on: the spider's children
        // are still to play and then restart the loop, which only the state lets them do.
        const SpiderState state = m_state;
        clearPlan();
        m_state = state;
    }
}

void SpiderItem::watchItemsPlayed()
{
    ScriptDocument* document = getDocument();
    if (!document)
        return;
    // Ahead of the play state's slot: the loop decision reads the position the announced item
    // stands on, and a rewind must be in place before the state moves play on from it.
    m_itemPlayedConnection = getPlayDocument()->itemPlayedSignal.connect(
        [this](Playable* item) { onItemPlayed(item); }, boost::signals2::at_front);
}

SpiderItem::Completion SpiderItem::completeAction(std::shared_ptr<BrowseContext> context)
{
    std::unique_ptr<Playable> action;
    if (!m_plan.empty()) {
        action = std::move(m_plan.back());
        m_plan.pop_back();
        logInfo(log, POPPING, getId(), action->getId());
    }
    const bool failed = context && (context->getErrorCode() != 0 || !context->getErrors().empty());
    Completion completion;
    if (!failed) {
        if (m_captureResponses)
            completion.kept = std::move(context);
        if (action)
            m_executedActions.push_back(std::move(action));
        return completion;
    }
    auto error = std::make_unique<ResponseError>(
        getDocument(), std::wstring(FAILURE_CATEGORY), ResponseError::RESPONSE_ERROR, action ? describe(*action) : L"");
    if (SpiderItem* parent = findParentSpider(); parent && !parent->m_executedActions.empty())
        error->addItem(parent->m_executedActions.back()->clone());
    if (action)
        error->addItem(action->clone());
    context->addError(std::move(error));
    if (action)
        m_executedActions.push_back(std::move(action));
    completion.failed = true;
    completion.kept = std::move(context);
    return completion;
}

std::wstring SpiderItem::describe(Playable& action) const
{
    if (auto* navigation = dynamic_cast<Navigation*>(&action))
        return L"Navigation " + navigation->getValue();
    if (action.getProperty(ITEM_TYPE) == L"Request") {
        const std::wstring protocol = action.getProperty(L"protocol");
        return L"Request " + protocol + (protocol.empty() ? L"" : L"://") + action.getProperty(L"host")
            + action.getProperty(L"path");
    }
    return action.getItemName();
}

void SpiderItem::onItemPlayed(Playable* item)
{
    if (!item || !item->getParent() || m_state != WAITING_FOR_CHILDREN)
        return;
    logInfo(log, CHILD_PLAYED, getId(), item->getId());
    ScriptDocument* document = getDocument();
    ScriptIterator* position = document ? document->getPlayPosition() : nullptr;
    if (!position)
        return;
    Playable* next = nextPlayable(*position, item);
    if (!next || !next->findUp(getId()))
        resetLoop();
}

void SpiderItem::resetLoop()
{
    SpiderItem* parent = findParentSpider();
    if (!m_loopAutomatically || (m_plan.empty() && !m_randomWalk)) {
        logInfo(log, EXHAUSTED, getId());
        if (parent) {
            logInfo(log, RETURNING_PARENT, parent->getId());
            parent->m_state = WAITING_FOR_CHILDREN;
            parent->onItemPlayed(this);
        }
        m_itemPlayedConnection.disconnect();
        return;
    }
    ScriptDocument* document = getDocument();
    ScriptEngine* engine = getScriptEngine();
    if (engine && engine->getPlayPositionPtr()) {
        // Back to the enclosing step (or the start): the engine plays on from there, so the step's
        // items run again before this spider takes its next action.
        ScriptIterator& position = engine->getPlayPosition();
        ScriptItem* root = document->getScript();
        for (std::size_t guard = 0; guard < 1'000'000; ++guard) {
            ScriptItem* current = position.current();
            if (!current || current == root || dynamic_cast<Step*>(current))
                break;
            position.reverse();
        }
    }
    if (m_closePopups)
        m_closePopupsPending = true;
    if (parent) {
        logInfo(log, REGURGITATING, parent->getId(), getId());
        if (!parent->m_executedActions.empty()) {
            parent->m_plan.push_back(std::move(parent->m_executedActions.back()));
            parent->m_executedActions.pop_back();
        }
        parent->onItemPlayed(this);
    }
    m_itemPlayedConnection.disconnect();
}

void SpiderItem::finished()
{
    Playable* current = nullptr;
    if (ScriptDocument* document = getDocument())
        if (ScriptIterator* position = document->getPlayPosition(); position && !position->getFinished())
            current = dynamic_cast<Playable*>(position->current());
    bool reset = false;
    if (getTimedOut() && current == this) {
        logInfo(log, TIMED_OUT, getId());
        reset = true;
    } else if (m_state == WAITING_FOR_ACTIVITY) {
        logInfo(log, STILL_WAITING, getId());
        reset = true;
    }
    if (reset) {
        static_cast<void>(completeAction(BrowseContext::from(getLastBrowseContext())));
        resetLoop();
        m_state = WAITING_FOR_CHILDREN;
        setModified(getId());
    }
    Playable::finished();
}

} // namespace ostrel
