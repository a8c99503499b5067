/*
 * Carries out the passes of a repeating step and keeps one record of each. execute() zeroes the
 * pass count, rewinds the repeat variable's data source and then either skips the step or opens
 * its first pass with newIteration(). After each pass the count goes up, isFinished() compares it
 * with the fixed number or with the state of the data source, and newIteration() opens the next
 * pass. The count and the walking flag are the state these calls share, so their order matters.
 * One property table supplies defaults, archive layout and XML.
 */
#include "core/engine/Step.h"
#include "core/model/PropertyFields.h"

#include "core/engine/ExecutionContext.h"
#include "core/archive/CXArchive.h"
#include "base/Logging.h"
#include "core/model/ScriptDocument.h"
#include "core/model/WrittenFormat.h"
#include "core/engine/PlayDocument.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <mutex>

namespace ostrel {

// The schema number here must reach the highest Schema gate in propertyTable(), now 4 for
// "expanded". A property added behind a new gate needs this number raised with it.
OSTREL_IMPLEMENT_SERIAL(Step, "Step", 4 | VERSIONABLE_SCHEMA, &Playable::s_runtimeClass)

log4cpp::Category& Step::log = logCategory("Step");

namespace {
constexpr std::wstring_view REPETITION_COUNT = L"repetitionCount";
constexpr std::wstring_view REPETITIONS = L"repetitions";
// Version codes of the files from which the values are stored.
constexpr int REPETITIONS_FROM_VERSION = 20101;
constexpr int REPEAT_TYPE_FROM_VERSION = 20302;
} // namespace

const PropertyTable<Step>& Step::propertyTable()
{
    using P = ItemProperty<Step>;
    // The order is the stored order, so moving an entry changes the file layout. Where
    // olderFilesMean(false) stands, a new step starts with true while a file from before the gate
    // reads as false, which keeps old scripts playing as they did.
    static const P properties[] = {
        P(L"name", &Step::m_name, L"Step").xml(L"Name"),
        P(REPETITIONS, &Step::m_repetitions, 1)
            .since(FormatGate::DocumentVersion, REPETITIONS_FROM_VERSION)
            .xml(L"Repetitions"),
        P(L"repeatType", &Step::m_repeatType, REPEAT_FIXED)
            .since(FormatGate::DocumentVersion, REPEAT_TYPE_FROM_VERSION),
        P(L"repeatVariable", &Step::m_repeatVariable, L"")
            .since(FormatGate::DocumentVersion, REPEAT_TYPE_FROM_VERSION)
            .xml(L"RepeatVariable", XmlWrite::WhenNotEmpty),
        // Steps of older files neither advanced their variable by themselves nor moved every variable.
        P(L"incrementAutomatically", &Step::m_incrementAutomatically, true)
            .since(FormatGate::Schema, 2)
            .olderFilesMean(false),
        P(L"incrementAll", &Step::m_incrementAll, true).since(FormatGate::Schema, 3).olderFilesMean(false),
        P(L"expanded", &Step::m_expanded, 0).since(FormatGate::Schema, 4),
    };
    static const PropertyTable<Step> table(L"Step", properties);
    return table;
}

// The radio choices count up from firstValue, so the first stores REPEAT_FIXED (1) and the second
// REPEAT_OVER_VALUES (2); their order must follow the enum. REPEAT_NONE is not offered here.
OSTREL_DESCRIBE_FIELDS(Step,
    FieldPage { .caption = L"Step", .templateId = 135, .order = FieldOrder::Listed, .focus = L"name" },
    {
        { L"name", { .label = L"Name:", .control = FieldControl::Text, .controlId = 1000 } },
        { L"repeatType",
            { .control = FieldControl::Radio,
                .controlId = 1093,
                .choices = L"Fixed number of times|For each value of variable",
                .group = L"Repeat",
                .choiceIds = { 1093, 1094 },
                .stacked = true,
                .firstValue = Step::REPEAT_FIXED } },
        { REPETITIONS,
            { .control = FieldControl::WholeNumber,
                .controlId = 1038,
                .maximum = Step::MAX_REPETITIONS,
                .enabledBy = L"repeatType",
                .enabledValue = Step::REPEAT_FIXED,
                .group = L"Repeat" } },
        { L"repeatVariable",
            { .control = FieldControl::TextChoice,
                .controlId = 1096,
                .enabledBy = L"repeatType",
                .enabledValue = Step::REPEAT_OVER_VALUES,
                .group = L"Repeat",
                .refusedEmpty = L"If you select to repeat over variable values then you must choose a valid variable",
                .variableChoices = true } },
        { L"incrementAutomatically",
            { .label = L"Increment variable automatically",
                .control = FieldControl::Check,
                .controlId = 1271,
                .enabledBy = L"repeatType",
                .enabledValue = Step::REPEAT_OVER_VALUES,
                .group = L"Repeat" } },
        { L"incrementAll",
            { .label = L"Increment all variables from same data source",
                .control = FieldControl::Check,
                .controlId = 1373,
                .enabledBy = L"repeatType",
                .enabledValue = Step::REPEAT_OVER_VALUES,
                .enabledAlsoBy = L"incrementAutomatically",
                .enabledAlsoValue = 1,
                .group = L"Repeat" } },
    })

Step::Step() { propertyTable().declare(); }

Step::Step(ScriptDocument* document, std::wstring name)
    : Playable(document)
    , m_name(std::move(name))
{
    propertyTable().declare();
}

Step::~Step() = default;

void Step::setRepetitions(unsigned repetitions)
{
    // The limit is applied before the narrowing cast: 40000 becomes 32767, where a bare cast to 16
    // bits would give -25536 and noIterations() would skip the step.
    m_repetitions = static_cast<std::int16_t>(std::min(repetitions, MAX_REPETITIONS));
}

std::wstring Step::getProperty(std::wstring_view name) const
{
    if (name == REPETITION_COUNT)
        return format(L"%d", m_currentRepetitionCount);
    return Playable::getProperty(name);
}

// Takes "repetitions" as text and leaves other names to the base class. A refused value changes
// nothing and returns false.
bool Step::setProperty(std::wstring_view name, std::wstring_view value)
{
    if (name != REPETITIONS)
        return Playable::setProperty(name, value);
    const std::string narrow = toUtf8(value);
    long long number = 0;
    const auto [end, error] = std::from_chars(narrow.data(), narrow.data() + narrow.size(), number);
    // The whole text must be a number: "12x", an empty string, a leading space and a number too
    // large for long long are refused. A readable number above the maximum is not refused but
    // clamped below.
    if (error != std::errc() || end != narrow.data() + narrow.size() || number < 0) {
        logWarn(log, L"Refusing repetitions %s for step %d", value, getId());
        return false;
    }
    // Clamped while still a long long, since the cast to unsigned would turn 4294967296 into 0.
    setRepetitions(static_cast<unsigned>(std::min<long long>(number, MAX_REPETITIONS)));
    setModified(getId());
    return true;
}

// Does not look at the data source: a step over an empty value list is not disabled, though
// noIterations() is true for it.
bool Step::isDisabled() const { return getDisabled() || (m_repeatType == REPEAT_FIXED && m_repetitions == 0); }

bool Step::noIterations()
{
    if (getDisabled())
        return true;
    if (m_repeatType == REPEAT_FIXED)
        return m_repetitions <= 0;
    if (m_repeatType == REPEAT_OVER_VALUES)
        return !hasValues();
    // REPEAT_NONE gets here and plays one pass, because isFinished() answers true for it at the
    // first question.
    return false;
}

bool Step::isFinished()
{
    // The count already includes the pass just left. With 3 repetitions the answers at counts 1, 2
    // and 3 are false, false and true.
    if (m_repeatType == REPEAT_FIXED)
        return m_currentRepetitionCount >= getRepetitions();
    if (m_repeatType == REPEAT_OVER_VALUES) {
        const bool finished = dataSourceOverflowed() || passedEveryValue();
        // The answer has a side effect: once the walk is over, isWalkingValuesOf() turns false for
        // the variable.
        if (finished)
            m_walkingValues = false;
        return finished;
    }
    return true;
}

bool Step::isWalkingValuesOf(std::wstring_view variable) const
{
    return m_walkingValues && m_repeatType == REPEAT_OVER_VALUES && variable == m_repeatVariable;
}

bool Step::execute()
{
    m_currentRepetitionCount = 0;
    // Rewound before noIterations() looks for values, so that a step played again, say inside an
    // outer repeating step, starts from the first value.
    if (m_repeatType == REPEAT_OVER_VALUES)
        resetDataSource();
    if (noIterations()) {
        skip();
    } else {
        // Set before newIteration() so that the step already counts as walking the values while
        // the first of them is fetched.
        m_walkingValues = m_repeatType == REPEAT_OVER_VALUES;
        newIteration();
    }
    return true;
}

void Step::newIteration()
{
    // The variable moves before the record is filled in below, so the record shows the value this
    // pass plays with, not that of the pass before.
    if (m_repeatType == REPEAT_OVER_VALUES && m_incrementAutomatically)
        advanceRepeatVariable();
    // Each later pass gets its own record; the first pass's record is the one its play made.
    if (m_currentRepetitionCount != 0 && isTracingEnabled()) {
        if (ExecutionContext* previous = newestExecution())
            previous->setStatus(ExecutionContext::UP);
        auto record = std::make_unique<ExecutionContext>();
        record->setStatus(ExecutionContext::IN_PROGRESS);
        // The index is the number of passes already completed: the second pass gets 1, the third
        // 2.
        record->setIterationIndex(static_cast<std::int32_t>(m_currentRepetitionCount));
        appendExecution(std::move(record));
    }
    // Also reached on the first pass, where it completes the record made by play itself. There may
    // be no record at all, hence the test.
    if (ExecutionContext* record = newestExecution()) {
        if (ScriptDocument* document = getDocument())
            record->setId(static_cast<std::int32_t>(document->getIdManager().getNextId()));
        if (m_repeatType == REPEAT_OVER_VALUES)
            if (const std::optional<std::wstring> value = repeatVariableValue())
                record->getVariables()[m_repeatVariable] = *value;
    }
}

// Leaves the step in a state for which isFinished() answers true. With 5 repetitions the count
// jumps to 5, and one more increment gives 6, which still ends it. REPEAT_NONE needs nothing, as
// it is finished whenever asked.
void Step::setFinished()
{
    m_walkingValues = false;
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
    // The clones are made before clear(), which empties the very list being walked.
    std::vector<std::unique_ptr<ScriptItem>> clones;
    for (const auto& child : getSubItems()) {
        std::unique_ptr<ScriptItem> clone = child->clone();
        // The inherited mark is taken off the direct children that are playable; the loop does not
        // go down into their own children.
        if (auto* playable = dynamic_cast<Playable*>(clone.get()))
            playable->setIsInherited(false);
        clones.push_back(std::move(clone));
    }
    clear();
    for (auto& clone : clones)
        addItem(std::move(clone));
    setIsInherited(false);
    if (PlayDocument* document = getPlayDocument()) {
        document->setCurrentStep(this);
        document->updateViews(0, nullptr);
    }
}

std::wstring Step::toXml() const { return ScriptItem::toXml() + propertyTable().toXml(*this); }

void Step::serializePayload(CXArchive& archive, unsigned version)
{
    // Taken before the playable payload: the execution records it reads leave their own schema.
    const ArchivedFormat format = archivedFormat(archive, version, s_runtimeClass);
    // The base payload comes first in the file and the step's own properties follow; reading and
    // writing share this order.
    Playable::serializePayload(archive, version);
    propertyTable().archive(*this, archive, format);
}

} // namespace ostrel
