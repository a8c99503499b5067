#include "app/items/checks/Assertion.h"

#include "app/items/checks/AssertionFailure.h"
#include "app/items/checks/CheckPlayHost.h"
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

#include <functional>
#include <mutex>
#include <vector>

namespace ostrel {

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

Assertion::Assertion() { declareProperties(); }

Assertion::Assertion(ScriptDocument* document)
    : Playable(document)
{
    declareProperties();
}

Assertion::~Assertion() { disconnectAll(); }

void Assertion::declareProperties()
{
    static std::once_flag once;
    std::call_once(once, [this] {
        const std::wstring_view type = L"Assertion";
        registerItemType(type);
        registerProperty(type, L"captureScreenShot", &Assertion::m_captureScreenShot);
        registerProperty(type, L"scalingPercent", &Assertion::m_scalingPercent);
        registerProperty(type, L"captureDuplicates", &Assertion::m_captureDuplicates);
        registerProperty(type, L"passed", &Assertion::m_passed);
        registerProperty(type, L"scroll", &Assertion::m_scroll);
        registerProperty(type, L"waitToPass", &Assertion::m_waitToPass);
        registerProperty(type, L"waitSeconds", PropertyType::Long, &Assertion::m_waitSeconds);
    });
}

void Assertion::disconnectAll()
{
    m_cascadeConnection.disconnect();
    m_browseConnection.disconnect();
}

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

void Assertion::reset()
{
    m_checked = false;
    m_passed = 1;
    m_failureReported = false;
}

bool Assertion::execute()
{
    ScriptDocument* document = getDocument();
    if (document && m_cascadeBehaviour == CASCADE && !m_cascadeConnection.connected())
        m_cascadeConnection = document->itemPlayedSignal.connect([this](Playable* item) { afterItemPlay(item); });
    if (CheckPlayHost* host = CheckPlayHost::hostOf(document); host && !m_browseConnection.connected())
        m_browseConnection = host->getNewBrowseSignal().connect(
            [this](std::shared_ptr<BrowseContext> context) { onNewBrowse(std::move(context)); });
    // The wait is measured from the start of play (the engine's clock).
    m_waiting = false;
    const bool finishedNow = evaluate();
    setRecordStatus(getCurrentContext());
    return finishedNow;
}

void Assertion::setRecordStatus(ExecutionContext* record) const
{
    if (record)
        record->setStatus(m_passed != 0 ? ExecutionContext::UP : ExecutionContext::DOWN);
}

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
        if (!result)
            return std::wstring();
        if (!result->passed)
            return result->condition();
    }
    return std::nullopt;
}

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
            if (m_waitToPass && getElapsedMs() < static_cast<long>(m_waitSeconds) * 1000) {
                logInfo(log, L"Assertion %d waited for %d / %d seconds", getId(), getElapsedMs() / 1000, m_waitSeconds);
                m_waiting = true;
                return false;
            }
            m_waiting = false;
            if (m_captureDuplicates || !m_failureReported)
                finishedNow = handleFailure(*condition);
            runFailureAction();
        }
        m_checked = true;
        return finishedNow;
    } catch (const GenericException& error) {
        logError(log, L"Unable to check assertion (id=%d): %s", getId(), error.getMessage());
        return true;
    }
}

bool Assertion::handleFailure(const std::wstring& condition)
{
    logInfo(log, L"assertion failure Id=%d : '%s'", getId(), condition);
    ScriptDocument* document = getDocument();
    CheckPlayHost* host = CheckPlayHost::hostOf(document);
    AssertionFailure* record = nullptr;
    if (m_violationAction != IGNORE_FAILURE) {
        getSummary().asserted(getId(), condition);
        record = static_cast<AssertionFailure*>(addItem(std::make_unique<AssertionFailure>(document, condition)));
        setModified(getId());
        if (m_captureScreenShot)
            logInfo(log, L"Assertion %d: no screenshot of the failure (no screen-shot item in this build)", getId());
        if (host)
            host->postResult(record->getId());
    }
    m_failureReported = true;
    if (m_violationAction != ALERT_ME)
        return true;
    ScriptEngine* engine = document ? document->getScriptEngine() : nullptr;
    if (!engine || engine->getSilent()) {
        logInfo(log, L"Assertion %d: silent play, no alert", getId());
        return true;
    }
    if (alert(condition, record))
        return true;
    document->stop();
    return false;
}

bool Assertion::alert(const std::wstring& condition, AssertionFailure* record)
{
    ScriptDocument* document = getDocument();
    const std::wstring text = std::wstring(ALERT_TEXT) + condition;
    if (CheckPlayHost* host = CheckPlayHost::hostOf(document); host && record)
        if (const std::optional<bool> answer = host->showFailureSheet(*record))
            return *answer;
    if (Browser* browser = document->getPrimaryBrowser())
        return browser->message(text + L"\n\r", std::wstring(ALERT_QUESTION)) == IDOK;
    // No browser to ask through: the common message path (logged and answered OK when silent).
    return MiscUtils::showMessage(text + L"\n\r" + std::wstring(ALERT_QUESTION), MB_OKCANCEL) == IDOK;
}

void Assertion::runFailureAction()
{
    if (!m_failureAction)
        return;
    ScriptDocument* document = getDocument();
    m_failureAction->jump(document);
    ScriptEngine* engine = document ? document->getScriptEngine() : nullptr;
    Playable* current = engine ? engine->getCurrentPlayingItem() : nullptr;
    logInfo(log, L"Jumped to item %d due to failure of assertion %d", current ? current->getId() : -1L, getId());
}

void Assertion::tick()
{
    if (m_waitToPass && m_waiting && evaluate()) {
        if (ScriptDocument* document = getDocument())
            document->itemPlayedSignal(this);
        exitPlay();
        return;
    }
    Playable::tick();
}

void Assertion::afterItemPlay(Playable* item)
{
    ScriptDocument* document = getDocument();
    ScriptEngine* engine = document ? document->getScriptEngine() : nullptr;
    if (!item && engine)
        item = engine->getCurrentPlayingItem();
    if (item && item->getId() == getId())
        return;
    const bool inScope = item && isInScope(item);
    if (inScope) {
        static_cast<void>(evaluate());
        setRecordStatus(item->createCascadeRecord(getId()));
        Playable* current = engine ? engine->getCurrentPlayingItem() : nullptr;
        if (current && isInScope(current))
            return;
    } else {
        logDebug(log, L"Assertion %d is out of scope: disconnecting.", getId());
    }
    disconnectAll();
}

void Assertion::onNewBrowse(std::shared_ptr<BrowseContext> /*context*/)
{
    if (m_waiting)
        return;
    m_failureReported = false;
    if (m_cascadeBehaviour != CASCADE)
        m_browseConnection.disconnect();
}

std::wstring Assertion::toXml() const
{
    return Playable::toXml() + toXmlElement(L"Played", m_checked ? L"true" : L"false") + toXmlElement(L"Pattern", L"")
        + toXmlElement(L"Type", L"") + toXmlElement(L"Passed", m_passed != 0 ? L"true" : L"false");
}

void Assertion::serializePayload(CXArchive& archive, unsigned version)
{
    const bool storing = archive.isStoring();
    const std::uint32_t schema = storing ? writtenSchema(s_runtimeClass) : archive.getObjectSchema();
    const int documentVersion = storing ? writtenDocumentVersion() : this->documentVersion();
    Playable::serializePayload(archive, version);
    // One table of gates for both halves; the store half writes what a file of the written schema
    // and document version holds (the current ones unless a test forces older ones).
    const auto value = [&archive](std::wstring_view name, auto& member) {
        if (archive.isStoring())
            archive.out(name, member);
        else
            archive.in(name, member);
    };
    const auto property = [this, &archive](std::wstring_view name) { io(archive, name); };
    const bool inlineCheck = schema < CHECK_CHILDREN_SCHEMA;
    // The content check older files carried inline; written from the first content check child.
    ContentCheckItem legacy;
    if (storing && inlineCheck)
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
    std::wstring pattern = legacy.getPattern();
    std::int16_t type = legacy.getType();
    std::int16_t searchMode = legacy.getSearchMode();
    std::uint8_t regex = legacy.getUseRegex() ? 1 : 0;
    std::uint8_t runtimeBody = legacy.getCheckRuntimeBodyContent() ? 1 : 0;
    std::uint8_t messageBoxes = legacy.getCheckMessageBoxes() ? 1 : 0;
    if (inlineCheck) {
        value(L"pattern", pattern);
        value(L"type", type);
        value(L"searchMode", searchMode);
    }
    auto violation = static_cast<std::int16_t>(m_violationAction);
    value(L"violationAction", violation);
    m_violationAction = violation;
    if (documentVersion >= CASCADE_VERSION) {
        auto cascade = static_cast<std::int16_t>(m_cascadeBehaviour);
        value(L"cascadeBehaviour", cascade);
        m_cascadeBehaviour = cascade;
    }
    if (inlineCheck && documentVersion >= INLINE_REGEX_VERSION)
        value(L"bUseRegex", regex);
    if (schema >= 2) {
        archive.nest(L"failureAction");
        if (storing)
            archive.out(m_failureAction);
        else
            archive.in(m_failureAction);
        archive.unnest();
    }
    if (schema >= 3)
        property(L"captureScreenShot");
    if (schema >= 4)
        property(L"scalingPercent");
    if (inlineCheck && schema >= 5)
        value(L"checkRuntimeBodyContent", runtimeBody);
    if (inlineCheck && schema >= 6)
        value(L"checkMessageBoxes", messageBoxes);
    if (schema >= 7)
        property(L"captureDuplicates");
    if (!storing && inlineCheck) {
        auto check = std::make_unique<ContentCheckItem>(getDocument());
        check->setPattern(pattern);
        check->setType(type);
        check->setSearchMode(searchMode);
        check->setUseRegex(regex != 0);
        check->setCheckMessageBoxes(messageBoxes != 0);
        check->setCheckRuntimeBodyContent(runtimeBody != 0);
        insertBefore(std::move(check), getSubItems().empty() ? nullptr : getSubItems().front().get());
    }
    if (schema >= 9)
        property(L"scroll");
    if (schema >= 10) {
        property(L"waitToPass");
        property(L"waitSeconds");
    }
}

} // namespace ostrel
