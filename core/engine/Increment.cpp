/*
 * Works out a variable's next text from its current one, or from its data source, and stores it
 * through the document. Play enters at execute, which hands one name or each name in turn to
 * incrementVariable. That method checks the document and the variable, then picks a route by
 * strategy. The list and random helpers look the variable up again by name, but rely on that check
 * for a non-null document. A false result means no value was set; execute and incrementDataSource
 * ignore it.
 */
#include "core/engine/Increment.h"
#include "core/model/ItemNodes.h"
#include "core/model/PropertyFields.h"

#include "core/archive/CXArchive.h"
#include "base/Logging.h"
#include "core/model/ScriptDocument.h"
#include "core/model/Variable.h"
#include "core/model/WrittenFormat.h"

#include <chrono>
#include <mutex>
#include <random>

#include <unistd.h>

namespace ostrel {

// The 3 is the highest schema that a gate in propertyTable names; a property gated by a later
// schema needs this number raised with it.
OSTREL_IMPLEMENT_SERIAL(Increment, "Increment", 3 | VERSIONABLE_SCHEMA, &Playable::s_runtimeClass)

namespace {
// Any nonzero m_isSpecific counts as specific, the same test that execute makes, so the label and
// the play agree.
std::wstring incrementLabel(const Increment& increment)
{
    return increment.getIsSpecific() != 0 ? L"Increment " + increment.getVariableName()
                                          : std::wstring(L"Increment All Variables");
}
} // namespace

OSTREL_DESCRIBE_NODE(Increment,
    { .labelOf = nodeLabel<&incrementLabel>, .menuId = 167, .pageId = 188, .image = 18, .play = NodePlay::PlayItem })

log4cpp::Category& Increment::log = logCategory("Increment");

namespace {
// Files from this version code on hold which variable the item moves on.
constexpr int VARIABLE_FROM_VERSION = 20103;
// Just these ten characters count as digits; digits of other scripts stay in the prefix.
constexpr std::wstring_view DIGITS = L"0123456789";

// Splits a value into its prefix and its trailing run of decimal digits.
std::pair<std::wstring, std::wstring> splitTrailingNumber(const std::wstring& value)
{
    // Finds the last character that is not a digit: "user042" gives "user" and "042". A value
    // without trailing digits gives an empty second part, and one of digits alone, or an empty
    // one, gives an empty prefix.
    const std::size_t last = value.find_last_not_of(DIGITS);
    const std::size_t start = last == std::wstring::npos ? 0 : last + 1;
    return { value.substr(0, start), value.substr(start) };
}

unsigned randomDigit()
{
    // Each thread seeds its own generator on its first call, so threads share no generator state
    // and need no lock.
    thread_local std::minstd_rand generator { std::random_device {}() };
    return static_cast<unsigned>(generator() % 10);
}
} // namespace

Increment::Increment() { propertyTable().declare(); }

Increment::Increment(ScriptDocument* document)
    : Playable(document)
{
    propertyTable().declare();
}

Increment::~Increment() = default;

const PropertyTable<Increment>& Increment::propertyTable()
{
    using P = ItemProperty<Increment>;
    // The rows stand in stored order, so moving one changes the layout of the item's data. The
    // first two are gated by the document's version, the last two by the item's own schema.
    static const P properties[] = {
        P(L"isSpecific", &Increment::m_isSpecific, 0).since(FormatGate::DocumentVersion, VARIABLE_FROM_VERSION),
        P(L"variableName", &Increment::m_variableName, L"").since(FormatGate::DocumentVersion, VARIABLE_FROM_VERSION),
        P(L"strategy", &Increment::m_strategy, STRATEGY_DEFAULT).since(FormatGate::Schema, 2),
        P(L"precision", &Increment::m_precision, 6).since(FormatGate::Schema, 3),
    };
    static const PropertyTable<Increment> table(L"Increment", properties);
    return table;
}

// The chosen variable reaches the item only while "Increment a specific variable" is chosen.
OSTREL_DESCRIBE_FIELDS(Increment, FieldPage { .caption = L"Increment", .templateId = 188, .order = FieldOrder::Listed },
    {
        { L"isSpecific",
            { .control = FieldControl::Radio,
                .controlId = 1058,
                .choices = L"All variables|Increment a specific variable",
                .group = L"Variables to Increment",
                .choiceIds = { 1058, 1059 },
                .stacked = true } },
        { L"variableName",
            { .control = FieldControl::TextChoice,
                .controlId = 1060,
                .enabledBy = L"isSpecific",
                .enabledValue = 1,
                .group = L"Variables to Increment",
                .variableChoices = true,
                .storedWhileEnabled = true } },
        { L"strategy",
            { .control = FieldControl::Radio,
                .controlId = 1093,
                .choices = L"Default|Random Integer|Next List Value|Sequential Integer",
                .group = L"Strategy",
                .choiceIds = { 1093, 1094, 1273, 1095 },
                .stacked = true } },
        { L"precision",
            { .label = L"Precision",
                .control = FieldControl::Number,
                .controlId = 1454,
                .minimum = 1,
                .maximum = 12,
                .enabledBy = L"strategy",
                .enabledValue = Increment::STRATEGY_RANDOM_INTEGER,
                .group = L"Strategy" } },
    })

bool Increment::execute()
{
    ScriptDocument* document = getDocument();
    // The name is not checked here: incrementVariable returns false for an unknown name or a null
    // document, and the item still finishes.
    if (m_isSpecific != 0) {
        static_cast<void>(incrementVariable(m_variableName, document, m_strategy, m_precision));
    } else if (document) {
        for (const auto& [name, variable] : document->getVariables())
            static_cast<void>(incrementVariable(name, document, m_strategy, m_precision));
    }
    return true;
}

bool Increment::incrementVariable(
    std::wstring_view name, ScriptDocument* document, std::int32_t strategy, std::int32_t precision)
{
    if (!document)
        return false;
    const std::shared_ptr<Variable> variable = document->getVariable(name);
    if (!variable)
        return false;
    switch (strategy) {
    case STRATEGY_DEFAULT:
        // The order matters: the random route runs only when the list route returned false, so a
        // value taken from the data source is not overwritten.
        return valueListIncrement(name, document) || randomIncrement(name, precision, document);
    case STRATEGY_RANDOM_INTEGER:
        return randomIncrement(name, precision, document);
    case STRATEGY_NEXT_LIST_VALUE:
        return valueListIncrement(name, document);
    case STRATEGY_NEXT_INTEGER: {
        const auto [prefix, digits] = splitTrailingNumber(variable->getValue());
        unsigned long long number = 0;
        try {
            // The empty case is tested first because std::stoull throws on empty text. It throws
            // as well when the number does not fit, such as a run of 25 digits.
            number = digits.empty() ? 0 : std::stoull(digits);
        } catch (const std::exception&) {
            number = 0; // too long to read: counts as none
        }
        // "user9" becomes "user10", and "user", having no number, becomes "user1".
        variable->setValue(prefix + std::to_wstring(number + 1));
        return true;
    }
    default:
        return false;
    }
}

bool Increment::valueListIncrement(std::wstring_view name, ScriptDocument* document)
{
    // Leaves before anything is changed, which lets the default strategy go on to random digits.
    if (!document->hasDataSource(name))
        return false;
    const std::shared_ptr<Variable> variable = document->getVariable(name);
    if (!variable)
        return false;
    variable->setValue(document->getDataSourceValue(name));
    return true;
}

bool Increment::randomIncrement(std::wstring_view name, std::int32_t precision, ScriptDocument* document)
{
    const std::shared_ptr<Variable> variable = document->getVariable(name);
    if (!variable)
        return false;
    const auto [prefix, digits] = splitTrailingNumber(variable->getValue());
    const auto counter = std::chrono::steady_clock::now().time_since_epoch().count();
    // Each part is the low ten bits of its source, 0 to 1023, written without padding, so the seed
    // has two to eight digits. Clock part 517 and thread part 88 give "51788".
    const std::wstring seed = format(L"%d%d", static_cast<long>(counter & 0x3FF), static_cast<long>(gettid() & 0x3FF));
    std::wstring replacement;
    // A negative precision would become a huge size in the casts below, so only positive ones
    // enter. Otherwise the replacement stays empty and just the prefix is stored.
    if (precision > 0) {
        // Cuts a seed that is too long, and the loop below fills up one that is too short: "51788"
        // gives "517" for precision 3, and for precision 6 all five digits plus one random digit.
        replacement = seed.substr(0, std::min<std::size_t>(static_cast<std::size_t>(precision), seed.size()));
        while (replacement.size() < static_cast<std::size_t>(precision))
            replacement += static_cast<wchar_t>(L'0' + randomDigit());
    }
    variable->setValue(prefix + replacement);
    return true;
}

// Results are dropped, so a variable that cannot be moved on does not hold up those after it.
void Increment::incrementDataSource(long dataSourceId, ScriptDocument* document, std::int32_t strategy)
{
    if (!document)
        return;
    logDebug(log, L"incrementing data source %d", dataSourceId);
    for (const auto& [name, variable] : document->getVariables()) {
        logDebug(log, L"Variable %s has data source %d", name, static_cast<long>(variable->getDataSourceId()));
        if (variable->getLoadedFromId() == dataSourceId)
            static_cast<void>(incrementVariable(name, document, strategy, 0));
    }
}

void Increment::serializePayload(CXArchive& archive, unsigned version)
{
    // Taken before the playable payload: the execution records it reads leave their own schema.
    const ArchivedFormat format = archivedFormat(archive, version, s_runtimeClass);
    // The base class's part comes before the item's own properties in both directions; swapping
    // the calls would change the stored layout.
    Playable::serializePayload(archive, version);
    propertyTable().archive(*this, archive, format);
}

} // namespace ostrel
