/*
 * Runs the checks below an assertion and turns the first failure into a record, an alert and a
 * jump. execute() connects the signals and calls evaluate(); tick() calls it again during a wait
 * and afterItemPlay() after later items when cascading. These paths share m_passed, m_waiting and
 * m_failureReported, the last of which holds back repeated failures until a new page or reset().
 * The archive half walks propertyTable() in stored order, with m_inlineCheck carrying an older
 * file's content check from row to row until adoptInlineCheck() makes a child of it.
 */
#include "app/items/checks/Assertion.h"
#include "core/browser/MessageBoxCapability.h"
#include "core/model/PropertyFields.h"

#include "app/items/capture/CaptureItem.h"
#include "app/items/capture/ScreenShot.h"
#include "app/items/checks/AssertionFailure.h"
#include "app/items/playhost/CheckPlayHost.h"
#include "app/items/checks/ContentCheckItem.h"
#include "core/browser/Browser.h"
#include "core/engine/CheckItem.h"
#include "core/engine/ScriptEngine.h"
#include "core/archive/CXArchive.h"
#include "base/GenericException.h"
#include "base/Logging.h"
#include "core/model/MiscUtils.h"
#include "core/model/ScriptDocument.h"
#include "core/model/WrittenFormat.h"
#include "core/browser/BrowserDocument.h"
#include "core/engine/PlayDocument.h"

#include <functional>
#include <vector>

namespace ostrel {

// The schema number equals the highest Schema gate in propertyTable(); a new row gated by schema
// needs both raised.
OSTREL_IMPLEMENT_SERIAL(Assertion, "Assertion", 10 | VERSIONABLE_SCHEMA, &Playable::s_runtimeClass)

log4cpp::Category& Assertion::log = logCategory("Assertion");

namespace {
// Files from this version on hold the cascade behaviour.
constexpr int CASCADE_VERSION = 20403;
// Files from this version on hold the inline content check's regular-expression flag.
constexpr int INLINE_REGEX_VERSION = 20404;
// Schemas before this one carried a content check inline.
constexpr std::uint32_t CHECK_CHILDREN_SCHEMA = 8;

} // namespace

// The content check older files carry inline, in its stored types; stored from the first
// content check child, loaded into a new first child.
struct InlineContentCheck {
    std::wstring pattern;
    std::int16_t type = 0;
    std::int16_t searchMode = 0;
    std::uint8_t regex = 0;
    std::uint8_t runtimeBody = 0;
    std::uint8_t messageBoxes = 0;
};

Assertion::Assertion() { propertyTable().declare(); }

Assertion::Assertion(ScriptDocument* document)
    : Playable(document)
{
    propertyTable().declare();
}

// The slots connected in execute() capture a bare this, so no connection may outlive the object.
Assertion::~Assertion() { disconnectAll(); }

// The order of the rows is the stored order, so moving one breaks existing files.
// serializeInlineCheckStart has to come before the other inline rows, which write into the object
// it creates, and adoptInlineCheck after them, when all values are in. Rows are gated either by
// schema or by document version, and the two are independent.
const PropertyTable<Assertion>& Assertion::propertyTable()
{
    using P = ItemProperty<Assertion>;
    // The XML stays in toXml: it writes the flags as words beside two constant elements.
    static const P properties[] = {
        P::archived(&Assertion::serializeInlineCheckStart),
        P::archived(&Assertion::serializeViolationAction),
        P::archived(&Assertion::serializeCascadeBehaviour).since(FormatGate::DocumentVersion, CASCADE_VERSION),
        P::archived(&Assertion::serializeInlineRegex).since(FormatGate::DocumentVersion, INLINE_REGEX_VERSION),
        P::archived(&Assertion::serializeFailureAction).since(FormatGate::Schema, 2),
        P(L"captureScreenShot", &Assertion::m_captureScreenShot, false).since(FormatGate::Schema, 3),
        P(L"scalingPercent", &Assertion::m_scalingPercent, 100).since(FormatGate::Schema, 4),
        P::archived(&Assertion::serializeInlineRuntimeBody).since(FormatGate::Schema, 5),
        P::archived(&Assertion::serializeInlineMessageBoxes).since(FormatGate::Schema, 6),
        P(L"captureDuplicates", &Assertion::m_captureDuplicates, false).since(FormatGate::Schema, 7),
        P::archived(&Assertion::adoptInlineCheck),
        P(L"scroll", &Assertion::m_scroll, false).since(FormatGate::Schema, 9),
        P(L"waitToPass", &Assertion::m_waitToPass, false).since(FormatGate::Schema, 10),
        P(L"waitSeconds", &Assertion::m_waitSeconds, 0).as(PropertyType::Long).since(FormatGate::Schema, 10),
        P(L"passed", &Assertion::m_passed, 1).notArchived(),
    };
    static const PropertyTable<Assertion> table(L"Assertion", properties);
    return table;
}

OSTREL_DESCRIBE_FIELDS(Assertion)

void Assertion::disconnectAll()
{
    m_cascadeConnection.disconnect();
    m_browseConnection.disconnect();
}

// Needs both flags: during a first wait m_passed is already 0 while m_checked is still false, and
// the status stays 0 until the failure is final.
Playable::PlayStatus Assertion::getStatus() { return static_cast<PlayStatus>(m_checked && m_passed == 0 ? 1 : 0); }

void Assertion::notifyModified(long id)
{
    Summarizable::notifyModified(id);
    for (const auto& child : getSubItems())
        if (const auto* record = dynamic_cast<const AssertionFailure*>(child.get()))
            getSummary().asserted(record->getId(), record->getDescription());
}

void Assertion::setModified(long id)
{
    // Recounted before the change climbs, so that the parents add the new count.
    notifyModified(id);
    ScriptItem::setModified(id);
}

// Leaves the wait flag and the connections alone; execute() clears the one and reuses the others
// if they are still live.
void Assertion::reset()
{
    m_checked = false;
    m_passed = 1;
    m_failureReported = false;
}

bool Assertion::execute()
{
    ScriptDocument* document = getDocument();
    // The connected() test keeps a replayed assertion from connecting twice and so being evaluated
    // twice per played item.
    if (document && m_cascadeBehaviour == CASCADE && !m_cascadeConnection.connected())
        m_cascadeConnection
            = getPlayDocument()->itemPlayedSignal.connect([this](Playable* item) { afterItemPlay(item); });
    // Wanted without cascading as well: the new page is what lets the next failure be recorded.
    // onNewBrowse() then drops the connection of an assertion that checks once.
    if (CheckPlayHost* host = CheckPlayHost::hostOf(document); host && !m_browseConnection.connected())
        m_browseConnection = host->getNewBrowseSignal().connect(
            [this](std::shared_ptr<BrowseContext> context) { onNewBrowse(std::move(context)); });
    // The wait is measured from the start of play (the engine's clock).
    m_waiting = false;
    // Has to come before setRecordStatus(), which reads the m_passed set here.
    const bool finishedNow = evaluate();
    setRecordStatus(getCurrentContext());
    return finishedNow;
}

void Assertion::setRecordStatus(ExecutionContext* record) const
{
    if (record)
        record->setStatus(m_passed != 0 ? ExecutionContext::UP : ExecutionContext::DOWN);
}

// Stops at the first failure: if the second of three checks fails, the third is not asked. Callers
// must test whether there is a value, not whether the text is empty.
std::optional<std::wstring> Assertion::runChecks()
{
    for (CheckItem* check : CheckItem::checksBelow(*this)) {
        std::unique_ptr<CheckResult> result;
        try {
            result = check->check(this);
        } catch (const std::exception& error) {
            // A check that could not run has not passed: it fails the assertion with the reason.
            const std::wstring reason = format(L"Unable to check assertion (id=%d): %s", getId(),
                dynamic_cast<const GenericException*>(&error) ? static_cast<const GenericException&>(error).getMessage()
                                                              : fromUtf8(error.what()));
            logError(log, L"%s", reason);
            return reason;
        }
        // No result counts as a failure with an empty condition, which differs from the nullopt of
        // a pass.
        if (!result)
            return std::wstring();
        if (!result->passed)
            return result->condition();
    }
    return std::nullopt;
}

namespace {
constexpr std::wstring_view SCREENSHOT_LABEL = L"Assertion Failure - ";

// A temporary screen shot of the assertion's browser, whose picture moves to the failure record.
void attachScreenShot(Assertion& assertion, AssertionFailure& record, const std::wstring& condition)
{
    // The shot and whatever still hangs under it are destroyed on return, so the picture has to be
    // moved out before that.
    ScreenShot shot(assertion.getDocument());
    shot.setLabel(std::wstring(SCREENSHOT_LABEL) + condition);
    shot.setScalingPercent(assertion.getScalingPercent());
    shot.setScroll(assertion.getScroll());
    // handleFailure() posts the failure record itself, after the picture has been attached to it.
    shot.setPostResult(false);
    shot.setTargetWindow(assertion.getTargetWindow());
    try {
        static_cast<void>(shot.execute());
    } catch (const GenericException& error) {
        // A failed capture costs only the picture; the failure record stays and is still posted.
        logError(Assertion::log, L"Unable to check assertion (id=%d): %s", assertion.getId(), error.getMessage());
        return;
    }
    for (const auto& child : shot.getSubItems())
        if (dynamic_cast<CaptureItem*>(child.get())) {
            // Removing the child changes the list being iterated, so the loop must end here.
            record.addItem(shot.removeItem(child->getId()));
            return;
        }
}
} // namespace

// Waiting and the tester's Cancel both give false, but only waiting leaves m_waiting set, which is
// how tick() tells them apart.
bool Assertion::evaluate()
{
    try {
        m_passed = 1;
        const std::optional<std::wstring> condition = runChecks();
        bool finishedNow = true;
        // Passing ends a wait as well: a stale flag would keep new pages from being recorded.
        m_waiting = m_waiting && condition.has_value();
        if (condition) {
            m_passed = 0;
            // With a wait of 5 seconds, a failure at 4999 ms returns here and is tried again,
            // while one at 5000 ms is handled below. Nothing has been recorded up to this point,
            // so a wait that ends in a pass leaves no failure record.
            if (m_waitToPass && getElapsedMs() < static_cast<long>(m_waitSeconds) * 1000) {
                logInfo(log, L"Assertion %d waited for %d / %d seconds", getId(), getElapsedMs() / 1000, m_waitSeconds);
                m_waiting = true;
                return false;
            }
            m_waiting = false;
            // Without captureDuplicates only the first failure since the last new page or reset()
            // is recorded and alerted. The failure action below runs for the repeated ones as
            // well.
            if (m_captureDuplicates || !m_failureReported)
                finishedNow = handleFailure(*condition);
            runFailureAction();
        }
        m_checked = true;
        return finishedNow;
    } catch (const GenericException& error) {
        // Errors thrown by a check have already become conditions in runChecks(). Any other
        // GenericException is logged and reported as finished, so that play does not stay on this
        // item.
        logError(log, L"Unable to check assertion (id=%d): %s", getId(), error.getMessage());
        return true;
    }
}

// Evaluates nothing itself: it counts the failure, adds the record, attaches the picture and then
// posts, in that order, so that the posted record is complete. With IGNORE_FAILURE there is no
// record, picture or post, yet the failure still counts as reported.
bool Assertion::handleFailure(const std::wstring& condition)
{
    logInfo(log, L"assertion failure Id=%d : '%s'", getId(), condition);
    ScriptDocument* document = getDocument();
    CheckPlayHost* host = CheckPlayHost::hostOf(document);
    AssertionFailure* record = nullptr;
    if (m_violationAction != IGNORE_FAILURE) {
        getSummary().asserted(getId(), condition);
        // The tree takes ownership; record is only a borrowed pointer to the child just added.
        record = static_cast<AssertionFailure*>(addItem(std::make_unique<AssertionFailure>(document, condition)));
        setModified(getId());
        if (m_captureScreenShot)
            attachScreenShot(*this, *record, condition);
        if (host)
            host->postResult(record->getId());
    }
    m_failureReported = true;
    if (m_violationAction != ALERT_ME)
        return true;
    // An alert needs someone to answer it, so without an engine or in silent play the assertion
    // finishes as if OK had been chosen.
    ScriptEngine* engine = getScriptEngine();
    if (!engine || engine->getSilent()) {
        logInfo(log, L"Assertion %d: silent play, no alert", getId());
        return true;
    }
    if (alert(condition, record))
        return true;
    document->stop();
    return false;
}

// Tries three ways to ask, in order: the host's failure sheet, a message box of the primary
// browser, the common message path. An empty answer from the sheet means it did not decide, and
// the next way is tried. True means continue.
bool Assertion::alert(const std::wstring& condition, AssertionFailure* record)
{
    ScriptDocument* document = getDocument();
    const std::wstring text = std::wstring(ALERT_TEXT) + condition;
    if (CheckPlayHost* host = CheckPlayHost::hostOf(document); host && record)
        if (const std::optional<bool> answer = host->showFailureSheet(*record))
            return *answer;
    Browser* browser = document->get<BrowserDocument>().getPrimaryBrowser();
    if (MessageBoxCapability* boxes = browser ? browser->as<MessageBoxCapability>() : nullptr)
        return boxes->message(text + L"\n\r", std::wstring(ALERT_QUESTION)) == IDOK;
    // No browser that can show a message box (none, or an engine without a screen): the common
    // message path (logged and answered OK when silent).
    return MiscUtils::showMessage(text + L"\n\r" + std::wstring(ALERT_QUESTION), MessageStyle::OK_CANCEL) == IDOK;
}

void Assertion::runFailureAction()
{
    if (!m_failureAction)
        return;
    // The current item is read after the jump, so the log names the target; -1 stands for no
    // engine or no current item.
    m_failureAction->jump(getPlayDocument());
    ScriptEngine* engine = getScriptEngine();
    Playable* current = engine ? engine->getCurrentPlayingItem() : nullptr;
    logInfo(log, L"Jumped to item %d due to failure of assertion %d", current ? current->getId() : -1L, getId());
}

void Assertion::tick()
{
    // The order of the tests matters: evaluate() runs only while a wait is on. It returns true
    // once the checks pass or the time is up. After a cancelled alert m_waiting is already false,
    // so later ticks do not ask again.
    if (m_waitToPass && m_waiting && evaluate()) {
        // execute() returned false when the wait began, so the end of the item is announced and
        // its play left from here.
        if (PlayDocument* document = getPlayDocument())
            document->announceItemPlayed(this);
        exitPlay();
        return;
    }
    Playable::tick();
}

// A null item stands for the one the engine is playing. The assertion's own play is skipped, since
// execute() has just evaluated it.
void Assertion::afterItemPlay(Playable* item)
{
    ScriptEngine* engine = getScriptEngine();
    if (!item && engine)
        item = engine->getCurrentPlayingItem();
    if (item && item->getId() == getId())
        return;
    const bool inScope = item && isInScope(item);
    if (inScope) {
        static_cast<void>(evaluate());
        setRecordStatus(item->createCascadeRecord(getId()));
        // Asked again because the failure action run by evaluate() may have jumped out of the
        // scope. Without a current item the assertion disconnects too.
        Playable* current = engine ? engine->getCurrentPlayingItem() : nullptr;
        if (current && isInScope(current))
            return;
    } else {
        logDebug(log, L"Assertion %d is out of scope: disconnecting.", getId());
    }
    // Also drops the new-page connection; the next execute() restores both. boost::signals2 allows
    // a slot to disconnect itself while its signal is being emitted.
    disconnectAll();
}

void Assertion::onNewBrowse(std::shared_ptr<BrowseContext> /*context*/)
{
    // A page that arrives during the wait belongs to the same evaluation, so both the flag and the
    // connection are kept.
    if (m_waiting)
        return;
    m_failureReported = false;
    if (m_cascadeBehaviour != CASCADE)
        m_browseConnection.disconnect();
}

// Passed has a meaning only beside Played: an assertion that was never played gives Played false
// and Passed true.
std::wstring Assertion::toXml() const
{
    return Playable::toXml() + toXmlElement(L"Played", m_checked ? L"true" : L"false") + toXmlElement(L"Pattern", L"")
        + toXmlElement(L"Type", L"") + toXmlElement(L"Passed", m_passed != 0 ? L"true" : L"false");
}

void Assertion::serializePayload(CXArchive& archive, unsigned version)
{
    // Taken before the playable payload: the execution records it reads leave their own schema.
    // The store half writes what a file of the written schema and document version holds (the
    // current ones unless a test forces older ones).
    const ArchivedFormat format = archivedFormat(archive, version, s_runtimeClass);
    Playable::serializePayload(archive, version);
    propertyTable().archive(*this, archive, format);
}

void Assertion::serializeInlineCheckStart(CXArchive& archive, const ArchivedFormat& archived)
{
    // Drops values left by an earlier pass, so that m_inlineCheck is null for every schema from 8
    // on.
    m_inlineCheck.reset();
    if (archived.schema >= CHECK_CHILDREN_SCHEMA)
        return;
    // A file without a content check child holds the values of a new one.
    ContentCheckItem legacy;
    // The old layout has room for one content check, so only the first such child is written
    // inline.
    if (archive.isStoring())
        for (const auto& child : getSubItems())
            if (const auto* content = dynamic_cast<const ContentCheckItem*>(child.get())) {
                legacy.setPattern(content->getPattern());
                legacy.setType(content->getType());
                legacy.setSearchMode(content->getSearchMode());
                legacy.setUseRegex(content->getUseRegex());
                legacy.setCheckRuntimeBodyContent(content->getCheckRuntimeBodyContent());
                legacy.setCheckMessageBoxes(content->getCheckMessageBoxes());
                break;
            }
    // The defaults matter when loading as well: a schema 4 file holds neither runtimeBody nor
    // messageBoxes, whose rows start at 5 and 6, so adoptInlineCheck() finds the values of a new
    // item there.
    m_inlineCheck = std::make_unique<InlineContentCheck>(InlineContentCheck { legacy.getPattern(), legacy.getType(),
        legacy.getSearchMode(), static_cast<std::uint8_t>(legacy.getUseRegex() ? 1 : 0),
        static_cast<std::uint8_t>(legacy.getCheckRuntimeBodyContent() ? 1 : 0),
        static_cast<std::uint8_t>(legacy.getCheckMessageBoxes() ? 1 : 0) });
    archiveValue(archive, L"pattern", m_inlineCheck->pattern);
    archiveValue(archive, L"type", m_inlineCheck->type);
    archiveValue(archive, L"searchMode", m_inlineCheck->searchMode);
}

void Assertion::serializeViolationAction(CXArchive& archive)
{
    // The file holds 16 bits and the member 32. The local has the stored width and is written or
    // filled by the same call, so the assignment back serves loading and changes nothing when
    // storing the defined actions 0 to 2.
    auto violation = static_cast<std::int16_t>(m_violationAction);
    archiveValue(archive, L"violationAction", violation);
    m_violationAction = violation;
}

void Assertion::serializeCascadeBehaviour(CXArchive& archive)
{
    auto cascade = static_cast<std::int16_t>(m_cascadeBehaviour);
    archiveValue(archive, L"cascadeBehaviour", cascade);
    m_cascadeBehaviour = cascade;
}

void Assertion::serializeInlineRegex(CXArchive& archive, const ArchivedFormat& archived)
{
    // The row's gate looks only at the document version. A file of version 20404 with schema 8
    // passes it although m_inlineCheck is null, so the schema has to be tested here.
    if (archived.schema < CHECK_CHILDREN_SCHEMA)
        archiveValue(archive, L"bUseRegex", m_inlineCheck->regex);
}

void Assertion::serializeFailureAction(CXArchive& archive)
{
    archive.nest(L"failureAction");
    if (archive.isStoring())
        archive.out(m_failureAction);
    else
        archive.in(m_failureAction);
    // Has to balance nest() on both the storing and the loading path before the next row is
    // archived.
    archive.unnest();
}

void Assertion::serializeInlineRuntimeBody(CXArchive& archive, const ArchivedFormat& archived)
{
    // Together with the row's gate this leaves schemas 5 to 7.
    if (archived.schema < CHECK_CHILDREN_SCHEMA)
        archiveValue(archive, L"checkRuntimeBodyContent", m_inlineCheck->runtimeBody);
}

void Assertion::serializeInlineMessageBoxes(CXArchive& archive, const ArchivedFormat& archived)
{
    // Together with the row's gate this leaves schemas 6 and 7.
    if (archived.schema < CHECK_CHILDREN_SCHEMA)
        archiveValue(archive, L"checkMessageBoxes", m_inlineCheck->messageBoxes);
}

void Assertion::adoptInlineCheck(CXArchive& archive, const ArchivedFormat& archived)
{
    // Moved out before the test, so that m_inlineCheck is empty again on each path, storing
    // included.
    const std::unique_ptr<InlineContentCheck> inlineCheck = std::move(m_inlineCheck);
    if (archived.schema >= CHECK_CHILDREN_SCHEMA || archive.isStoring())
        return;
    auto check = std::make_unique<ContentCheckItem>(getDocument());
    check->setPattern(inlineCheck->pattern);
    check->setType(inlineCheck->type);
    check->setSearchMode(inlineCheck->searchMode);
    check->setUseRegex(inlineCheck->regex != 0);
    check->setCheckMessageBoxes(inlineCheck->messageBoxes != 0);
    check->setCheckRuntimeBodyContent(inlineCheck->runtimeBody != 0);
    // Goes in front of children already present, or becomes the only one when there are none. As
    // the first content check it is also the one serializeInlineCheckStart() picks when an older
    // schema is written.
    insertBefore(std::move(check), getSubItems().empty() ? nullptr : getSubItems().front().get());
}

} // namespace ostrel
