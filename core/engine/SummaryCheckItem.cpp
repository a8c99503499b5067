/*
 * Checks the counters of another item's summary against minimum and maximum values. check() first
 * has locateSummary() find the summary, by id or by a place relative to this check, and then
 * compares each limited counter, joining the outcomes with AND or OR. A negative maximum marks a
 * counter as not limited, a convention shared by the constructors, check() and
 * getConditionDescription(). The limits are two Summary objects stored between the other
 * properties, through archiveLimits().
 */
#include "core/engine/SummaryCheckItem.h"
#include "base/Text.h"
#include "core/model/ItemNodes.h"

#include "core/engine/Playable.h"
#include "core/archive/CXArchive.h"
#include "core/model/ScriptDocument.h"
#include "core/model/WrittenFormat.h"

#include <mutex>
#include <optional>

namespace ostrel {

OSTREL_IMPLEMENT_SERIAL(SummaryCheckItem, "SummaryCheckItem", 3 | VERSIONABLE_SCHEMA, &ScriptItem::s_runtimeClass)

namespace {
// "Check " and the located item (relative location or id), then the condition.
std::wstring summaryCheckItemLabel(const SummaryCheckItem& check)
{
    std::wstring label = L"Check ";
    if (check.getLocatorType() == SummaryCheckItem::LOCATE_RELATIVE)
        label += check.getSummarySelector();
    else if (check.getLocatorType() == SummaryCheckItem::LOCATE_BY_ID)
        label += format(L"%d", static_cast<long>(check.getSummaryId()));
    // No space is added here because a non-empty condition text starts with its own.
    return label + check.getConditionDescription();
}
} // namespace

// Its node has no page; the menu's Play entry is not carried out for a check: it plays only
// inside its assertion.
OSTREL_DESCRIBE_NODE(SummaryCheckItem, { .labelOf = nodeLabel<&summaryCheckItemLabel>, .menuId = 425, .image = 70 })

namespace {
constexpr std::wstring_view NO_ITEM = L"Item %d does not exist or it does not have a summary";
constexpr std::wstring_view NOT_LOCATED = L"The specified summary could not be located";
constexpr std::wstring_view ABOVE_MAX = L"Attribute %s = %d exceeds set maximum %d";
constexpr std::wstring_view BELOW_MIN = L"Attribute %s = %d below set minimum %d";
constexpr std::wstring_view PASSED = L"Check Passed";
// Documents from this version on hold summaries of schema 3 inside the check.
constexpr int SUMMARY_SCHEMA_3_VERSION = 30108;

const Summary* summaryOf(const ScriptItem* item)
{
    // A dynamic_cast of null gives null, so callers may pass the result of a failed search. The
    // pointer returned refers into the item and must not outlive it.
    const auto* summarizable = dynamic_cast<const Summarizable*>(item);
    return summarizable ? &summarizable->getSummary() : nullptr;
}
} // namespace

SummaryCheckItem::SummaryCheckItem()
{
    propertyTable().declare();
    // A maximum of -1 means no limit, whereas 0 would demand that the counter stay at zero. A new
    // check thus limits nothing and passes as soon as its summary is found.
    for (const std::wstring_view name : Summary::COUNTABLE_ATTRIBUTES)
        m_max.setAttribute(name, -1);
}

SummaryCheckItem::SummaryCheckItem(ScriptDocument* document)
    : CheckItem(document)
{
    propertyTable().declare();
    for (const std::wstring_view name : Summary::COUNTABLE_ATTRIBUTES)
        m_max.setAttribute(name, -1);
}

SummaryCheckItem::~SummaryCheckItem() = default;

const PropertyTable<SummaryCheckItem>& SummaryCheckItem::propertyTable()
{
    using P = ItemProperty<SummaryCheckItem>;
    // The XML stays in toXml: it spells the locator in words and describes the limits.
    static const P properties[] = {
        P(L"locatorType", &SummaryCheckItem::m_locatorType, LOCATE_RELATIVE),
        P(L"summaryId", &SummaryCheckItem::m_summaryId, 0).as(PropertyType::Long),
        P(L"summarySelector", &SummaryCheckItem::m_summarySelector, PARENT_STEP),
        P::archived(&SummaryCheckItem::archiveLimits),
        P(L"combineType", &SummaryCheckItem::m_combineType, COMBINE_AND).since(FormatGate::Schema, 2),
    };
    static const PropertyTable<SummaryCheckItem> table(L"SummaryCheckItem", properties);
    return table;
}

void SummaryCheckItem::setMin(const Summary& min)
{
    // Cleared first because add() would otherwise add the new values to the old limits.
    m_min.clear();
    m_min.add(min);
}

void SummaryCheckItem::setMax(const Summary& max)
{
    m_max.clear();
    m_max.add(max);
}

std::wstring SummaryCheckItem::getConditionDescription() const
{
    std::wstring description;
    for (const std::wstring_view name : Summary::COUNTABLE_ATTRIBUTES) {
        const long max = m_max.getAttribute(name);
        // The maximum decides whether a counter takes part: a minimum set without a maximum is
        // neither described here nor tested by check().
        if (max < 0)
            continue;
        description += description.empty() ? L" " : L", ";
        const long min = m_min.getAttribute(name);
        // The limits are inclusive but are written with strict signs, so each moves by one:
        // minimum 2 and maximum 10 read "1 < name < 11". A minimum of 0 or less is left out,
        // giving "name < 11".
        description += min <= 0 ? format(L"%s < %d", name, max + 1) : format(L"%d < %s < %d", min - 1, name, max + 1);
    }
    return description;
}

// Returns null and puts the reason into failure when nothing is found; on success failure is left
// as it was. Locator types other than LOCATE_BY_ID are treated as relative.
const Summary* SummaryCheckItem::locateSummary(std::wstring& failure) const
{
    ScriptDocument* document = getDocument();
    ScriptItem* root = document ? document->getScript() : nullptr;
    if (m_locatorType == LOCATE_BY_ID) {
        const Summary* summary = root ? summaryOf(root->find(m_summaryId)) : nullptr;
        if (!summary)
            failure = format(NO_ITEM, m_summaryId);
        return summary;
    }
    const ScriptItem* found = nullptr;
    if (m_summarySelector == PREVIOUS_ITEM) {
        // The walk starts before the parent, so the parent and the checks beside this one are not
        // candidates. It stops at the nearest playable item; if that has no summary the search
        // fails rather than going further back.
        if (const ScriptItem* parent = getParent())
            for (ScriptItem* at = previousInDocument(*parent); at && !found; at = previousInDocument(*at))
                if (dynamic_cast<Playable*>(at))
                    found = at;
    } else if (m_summarySelector == PARENT_STEP) {
        // Takes the nearest enclosing step, so in nested steps the inner one is checked.
        for (ScriptItem* at = getParent(); at && !found; at = at->getParent())
            if (dynamic_cast<Playable*>(at) && at->getProperty(L"itemType") == L"Step")
                found = at;
    } else if (m_summarySelector == TOP_LEVEL_PARENT) {
        // Has no stop at the first match, so the outermost playable ancestor wins: for a step in a
        // test in a suite, that is the suite.
        for (ScriptItem* at = getParent(); at; at = at->getParent())
            if (dynamic_cast<Playable*>(at))
                found = at;
    } else if (m_summarySelector == SCRIPT) {
        found = root;
    }
    // Covers three failures at once: no item found, an item without a summary, and a selector that
    // matches none of the names above.
    const Summary* summary = summaryOf(found);
    if (!summary)
        failure = std::wstring(NOT_LOCATED);
    return summary;
}

std::unique_ptr<CheckResult> SummaryCheckItem::check(Playable* /*context*/)
{
    std::wstring failure;
    const Summary* summary = locateSummary(failure);
    if (!summary)
        return result(false, failure);
    std::optional<std::wstring> firstViolation;
    for (const std::wstring_view name : Summary::COUNTABLE_ATTRIBUTES) {
        const long max = m_max.getAttribute(name);
        if (max < 0)
            continue;
        const long min = m_min.getAttribute(name);
        const long value = summary->getAttribute(name);
        std::optional<std::wstring> violation;
        // Both bounds belong to the allowed range: with minimum 2 and maximum 10, the values 2 and
        // 10 pass while 1 and 11 fail.
        if (value > max)
            violation = format(ABOVE_MAX, name, value, max);
        else if (value < min)
            violation = format(BELOW_MIN, name, value, min);
        // With AND the first violation settles the result, so later counters are not looked at and
        // the message names just this one.
        if (m_combineType == COMBINE_AND && violation)
            return result(false, *violation);
        if (m_combineType == COMBINE_OR) {
            // One constrained counter within its limits is enough; when none is, the first
            // violation is the reason.
            if (!violation)
                return result(true, std::wstring(PASSED));
            if (!firstViolation)
                firstViolation = violation;
        }
    }
    // Set under OR alone, when each limited counter was out of range.
    if (firstViolation)
        return result(false, *firstViolation);
    // Reached when AND met no violation, or when no counter is limited, which passes under either
    // way of combining.
    return result(true, std::wstring(PASSED));
}

std::wstring SummaryCheckItem::toXml() const
{
    // The id and the relative place are both written whichever is in use; LocateBy tells which one
    // counts.
    return ScriptItem::toXml() + toXmlElement(L"LocateBy", m_locatorType == LOCATE_BY_ID ? L"Id" : L"Relative")
        + toXmlElement(L"SummaryId", m_summaryId) + toXmlElement(L"Relative", m_summarySelector)
        + toXmlElement(L"Conditions", getConditionDescription());
}

void SummaryCheckItem::serializePayload(CXArchive& archive, unsigned version)
{
    ScriptItem::serializePayload(archive, version);
    propertyTable().archive(*this, archive, archivedFormat(archive, version, s_runtimeClass));
}

void SummaryCheckItem::archiveLimits(CXArchive& archive, const ArchivedFormat& format)
{
    // Writes min and then max; the reading loop below must keep this order.
    if (archive.isStoring()) {
        // The limits' own layout follows the written summary schema (older fixtures included).
        archive.out(L"min", m_min);
        archive.out(L"max", m_max);
        return;
    }
    // Summaries inside the check carry no schema of their own: the document's age tells it. Files
    // of schema 1 and 2 hold them without the section, which reads the same in the binary form.
    const std::uint32_t summarySchema = getDocument() && getDocument()->getVersion() < SUMMARY_SCHEMA_3_VERSION ? 2 : 3;
    for (Summary* limits : { &m_min, &m_max }) {
        archive.setObjectSchema(summarySchema);
        archive.in(limits == &m_min ? L"min" : L"max", *limits);
    }
    // Puts the check's own schema back, so that what is read after the limits is not taken for
    // summary schema 2 or 3.
    archive.setObjectSchema(format.schema);
}

} // namespace ostrel
