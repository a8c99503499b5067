#include "core/engine/Step.h"

#include "core/engine/ExecutionContext.h"
#include "core/archive/CXArchive.h"
#include "base/Logging.h"
#include "core/model/ScriptDocument.h"
#include "core/model/WrittenFormat.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <mutex>

namespace ostrel {

OSTREL_IMPLEMENT_SERIAL(Step, "Step", 4 | VERSIONABLE_SCHEMA, &Playable::s_runtimeClass)

log4cpp::Category& Step::log = logCategory("Step");

namespace {
constexpr std::wstring_view REPETITION_COUNT = L"repetitionCount";
constexpr std::wstring_view REPETITIONS = L"repetitions";
// Version codes of the files from which the values are stored.
constexpr int REPETITIONS_AFTER_VERSION = 20100;
constexpr int REPEAT_TYPE_FROM_VERSION = 20302;
} // namespace

Step::Step() { declareProperties(); }

Step::Step(ScriptDocument* document, std::wstring name)
    : Playable(document)
    , m_name(std::move(name))
{
    declareProperties();
}

Step::~Step() = default;

void Step::declareProperties()
{
    static std::once_flag once;
    std::call_once(once, [this] {
        const std::wstring_view type = L"Step";
        registerItemType(type);
        registerProperty(type, L"name", &Step::m_name);
        registerProperty(type, L"repeatVariable", &Step::m_repeatVariable);
        registerProperty(type, REPETITIONS, &Step::m_repetitions);
        registerProperty(type, L"repeatType", &Step::m_repeatType);
        registerProperty(type, L"incrementAutomatically", &Step::m_incrementAutomatically);
        registerProperty(type, L"incrementAll", &Step::m_incrementAll);
        registerProperty(type, L"expanded", &Step::m_expanded);
    });
}

void Step::setRepetitions(unsigned repetitions)
{
    m_repetitions = static_cast<std::int16_t>(std::min(repetitions, MAX_REPETITIONS));
}

std::wstring Step::getProperty(std::wstring_view name) const
{
    if (name == REPETITION_COUNT)
        return format(L"%d", m_currentRepetitionCount);
    return Playable::getProperty(name);
}

bool Step::setProperty(std::wstring_view name, std::wstring_view value)
{
    if (name != REPETITIONS)
        return Playable::setProperty(name, value);
    const std::string narrow = toUtf8(value);
    long long number = 0;
    const auto [end, error] = std::from_chars(narrow.data(), narrow.data() + narrow.size(), number);
    if (error != std::errc() || end != narrow.data() + narrow.size() || number < 0) {
        logWarn(log, L"Refusing repetitions %s for step %d", value, getId());
        return false;
    }
    setRepetitions(static_cast<unsigned>(std::min<long long>(number, MAX_REPETITIONS)));
    setModified(getId());
    return true;
}

bool Step::isDisabled() const { return getDisabled() || (m_repeatType == REPEAT_FIXED && m_repetitions == 0); }

bool Step::noIterations()
{
    if (getDisabled())
        return true;
    if (m_repeatType == REPEAT_FIXED)
        return m_repetitions <= 0;
    if (m_repeatType == REPEAT_OVER_VALUES)
        return !hasValues();
    return false;
}

bool Step::isFinished()
{
    if (m_repeatType == REPEAT_FIXED)
        return m_currentRepetitionCount >= getRepetitions();
    if (m_repeatType == REPEAT_OVER_VALUES) {
        return dataSourceOverflowed();
    }
    return true;
}

bool Step::execute()
{
    m_currentRepetitionCount = 0;
    if (m_repeatType == REPEAT_OVER_VALUES)
        resetDataSource();
    if (noIterations())
        skip();
    else
        newIteration();
    return true;
}

void Step::newIteration()
{
    if (m_repeatType == REPEAT_OVER_VALUES && m_incrementAutomatically)
        advanceRepeatVariable();
    // Each later pass gets its own record; the first pass's record is the one its play made.
    if (m_currentRepetitionCount != 0 && isTracingEnabled()) {
        if (ExecutionContext* previous = newestExecution())
            previous->setStatus(ExecutionContext::UP);
        auto record = std::make_unique<ExecutionContext>();
        record->setStatus(ExecutionContext::IN_PROGRESS);
        record->setIterationIndex(static_cast<std::int32_t>(m_currentRepetitionCount));
        appendExecution(std::move(record));
    }
    if (ExecutionContext* record = newestExecution()) {
        if (ScriptDocument* document = getDocument())
            record->setId(static_cast<std::int32_t>(document->getIdManager().getNextId()));
        if (m_repeatType == REPEAT_OVER_VALUES)
            if (const std::optional<std::wstring> value = repeatVariableValue())
                record->getVariables()[m_repeatVariable] = *value;
    }
}

void Step::setFinished()
{
    if (m_repeatType == REPEAT_FIXED) {
        m_currentRepetitionCount = getRepetitions();
    } else if (m_repeatType == REPEAT_OVER_VALUES) {
        exhaustDataSource();
    }
}

void Step::skip()
{
    setFinished();
    Playable::skip();
}

void Step::override()
{
    std::vector<std::unique_ptr<ScriptItem>> clones;
    for (const auto& child : getSubItems()) {
        std::unique_ptr<ScriptItem> clone = child->clone();
        if (auto* playable = dynamic_cast<Playable*>(clone.get()))
            playable->setIsInherited(false);
        clones.push_back(std::move(clone));
    }
    clear();
    for (auto& clone : clones)
        addItem(std::move(clone));
    setIsInherited(false);
    if (ScriptDocument* document = getDocument()) {
        document->setCurrentStep(this);
        document->updateViews(0, nullptr);
    }
}

std::wstring Step::toXml() const
{
    std::wstring xml = ScriptItem::toXml() + toXmlElement(L"Name", m_name)
        + toXmlElement(L"Repetitions", static_cast<long>(m_repetitions));
    if (!m_repeatVariable.empty())
        xml += toXmlElement(L"RepeatVariable", m_repeatVariable);
    return xml;
}

void Step::serializePayload(CXArchive& archive, unsigned version)
{
    const bool storing = archive.isStoring();
    // One set of gates for both halves: the store half writes what a file of the written
    // document version and schema holds (the current ones unless a test forces older ones).
    const std::uint32_t schema = storing ? writtenSchema(s_runtimeClass) : archive.getObjectSchema();
    const int fileVersion = storing ? writtenDocumentVersion() : documentVersion();
    Playable::serializePayload(archive, version);
    archive.isStoring() ? out(archive, L"name") : in(archive, L"name");
    if (fileVersion > REPETITIONS_AFTER_VERSION)
        archive.isStoring() ? out(archive, REPETITIONS) : in(archive, REPETITIONS);
    if (fileVersion < REPEAT_TYPE_FROM_VERSION) {
        if (!storing)
            m_repeatType = REPEAT_FIXED;
    } else {
        archive.isStoring() ? out(archive, L"repeatType") : in(archive, L"repeatType");
        archive.isStoring() ? out(archive, L"repeatVariable") : in(archive, L"repeatVariable");
    }
    if (schema >= 2)
        archive.isStoring() ? out(archive, L"incrementAutomatically") : in(archive, L"incrementAutomatically");
    else if (!storing)
        m_incrementAutomatically = false;
    if (schema >= 3)
        archive.isStoring() ? out(archive, L"incrementAll") : in(archive, L"incrementAll");
    else if (!storing)
        m_incrementAll = false;
    if (schema >= 4)
        archive.isStoring() ? out(archive, L"expanded") : in(archive, L"expanded");
}

} // namespace ostrel
