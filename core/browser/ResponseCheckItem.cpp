/*
 * Judges one response by its time and, if asked, its size, and reports the outcome as a
 * CheckResult with a readable message. check() asks findResponse() for the response, then tests
 * the limits in a fixed order, and the first limit broken decides the message. The same five
 * fields feed the node label, the edit page, the XML text and the archive, the last two through
 * the shared property table. check() changes none of these fields, so an item can be played
 * repeatedly.
 */
#include "core/browser/ResponseCheckItem.h"
#include "base/Text.h"
#include "core/model/ItemNodes.h"
#include "core/model/PropertyFields.h"

#include "core/browser/Response.h"
#include "core/engine/Playable.h"
#include "base/Logging.h"
#include "core/model/ScriptDocument.h"
#include "core/browser/BrowserDocument.h"

#include <mutex>

namespace ostrel {

// ScriptItem is named as the base here although the C++ base is CheckItem; toXml() and
// serializePayload() likewise call ScriptItem directly.
OSTREL_IMPLEMENT_SERIAL(ResponseCheckItem, "ResponseCheckItem", 1 | VERSIONABLE_SCHEMA, &ScriptItem::s_runtimeClass)

namespace {
// "Check Time < 5 s, Size 1 to 20 KB": the size part only when the check covers the size.
std::wstring responseCheckItemLabel(const ResponseCheckItem& check)
{
    const long minSeconds = check.getMinSeconds();
    const long maxSeconds = check.getMaxSeconds();
    // A minimum of 0 or less can fail no response, so the label leaves it out: 0 and 5 give "< 5
    // s", 2 and 5 give "2 to 5 s".
    std::wstring label = L"Check Time "
        + (minSeconds <= 0 ? format(L"< %d s", maxSeconds) : format(L"%d to %d s", minSeconds, maxSeconds));
    if (check.getCheckSize()) {
        const long minSize = check.getMinSizeKB();
        const long maxSize = check.getMaxSizeKB();
        label += minSize <= 0 ? format(L", Size < %d KB", maxSize) : format(L", Size %d to %d KB", minSize, maxSize);
    }
    return label;
}
} // namespace

// Its node; a check plays only inside its assertion.
OSTREL_DESCRIBE_NODE(
    ResponseCheckItem, { .labelOf = nodeLabel<&responseCheckItemLabel>, .menuId = 424, .pageId = 416, .image = 67 })

log4cpp::Category& ResponseCheckItem::log = logCategory("ResponseCheckItem");

namespace {
constexpr std::wstring_view NO_RESPONSE = L"No Response Found";
// The placeholder in these limit messages takes the configured limit, not the measured time or
// size.
constexpr std::wstring_view TOO_FAST = L"Response time was less than %d seconds";
constexpr std::wstring_view TOO_SLOW = L"Response time was greater than %d seconds";
constexpr std::wstring_view TOO_BIG = L"Response size was greater than %d KB";
constexpr std::wstring_view TOO_SMALL = L"Response size was smaller than %d KB";
constexpr std::wstring_view PASSED = L"Response Passed.";
} // namespace

ResponseCheckItem::ResponseCheckItem() { propertyTable().declare(); }

ResponseCheckItem::ResponseCheckItem(ScriptDocument* document)
    : CheckItem(document)
{
    propertyTable().declare();
}

ResponseCheckItem::~ResponseCheckItem() = default;

// Built on the first call and then shared by every item, since the rows hold member pointers
// rather than values. The order of the rows is the stored order, so moving one affects archives
// already written.
const PropertyTable<ResponseCheckItem>& ResponseCheckItem::propertyTable()
{
    using P = ItemProperty<ResponseCheckItem>;
    static const P properties[] = {
        P(L"minSeconds", &ResponseCheckItem::m_minSeconds, 0).xml(L"MinSeconds", XmlWrite::Always, 1),
        P(L"maxSeconds", &ResponseCheckItem::m_maxSeconds, 0).xml(L"MaxSeconds", XmlWrite::Always, 0),
        P(L"minSizeKB", &ResponseCheckItem::m_minSizeKB, 0).xml(L"MinSizeKB", XmlWrite::Always, 3),
        P(L"maxSizeKB", &ResponseCheckItem::m_maxSizeKB, 0).xml(L"MaxSizeKB", XmlWrite::Always, 2),
        P(L"checkSize", &ResponseCheckItem::m_checkSize, false).xml(L"CheckSize", XmlWrite::Always, 4),
    };
    static const PropertyTable<ResponseCheckItem> table(L"ResponseCheckItem", properties);
    return table;
}

namespace {
// The spin boxes' upper bound.
constexpr std::int32_t MAX_CHECK_VALUE = 32000;
} // namespace

// Unticking the size check keeps the size values, which are stored all the same.
OSTREL_DESCRIBE_FIELDS(ResponseCheckItem,
    FieldPage { .caption = L"Response Check",
        .templateId = 416,
        .intro = L"Response Checks examine the size and time of the most recent response.",
        .order = FieldOrder::Listed },
    {
        { L"minSeconds",
            { .label = L"Minimum (seconds)",
                .control = FieldControl::Number,
                .controlId = 1342,
                .maximum = MAX_CHECK_VALUE,
                .group = L"Response Time" } },
        { L"maxSeconds",
            { .label = L"Maximum (seconds)",
                .control = FieldControl::Number,
                .controlId = 1343,
                .maximum = MAX_CHECK_VALUE,
                .group = L"Response Time" } },
        { L"checkSize",
            { .label = L"Check Size", .control = FieldControl::Check, .controlId = 1347, .group = L"Size" } },
        { L"minSizeKB",
            { .label = L"Minimum (KB)",
                .control = FieldControl::Number,
                .controlId = 1344,
                .maximum = MAX_CHECK_VALUE,
                .enabledBy = L"checkSize",
                .enabledValue = 1,
                .group = L"Size" } },
        { L"maxSizeKB",
            { .label = L"Maximum (KB)",
                .control = FieldControl::Number,
                .controlId = 1119,
                .maximum = MAX_CHECK_VALUE,
                .enabledBy = L"checkSize",
                .enabledValue = 1,
                .group = L"Size" } },
    })

Response* ResponseCheckItem::findResponse(Playable* context, std::shared_ptr<Response>& held) const
{
    // The walk begins before the starting item, which is never itself a candidate. Without a
    // context the check's own place in the document is the start.
    const ScriptItem* from = context ? static_cast<const ScriptItem*>(context) : this;
    for (ScriptItem* at = previousInDocument(*from); at; at = previousInDocument(*at))
        if (auto* response = dynamic_cast<Response*>(at))
            return response;
    // Reached only when no Response precedes the start. The caller's shared pointer then owns the
    // result; for a response found in the tree it is left untouched.
    if (ScriptDocument* document = getDocument())
        held = document->get<BrowserDocument>().getLastResponse();
    return held.get();
}

std::unique_ptr<CheckResult> ResponseCheckItem::check(Playable* context)
{
    // Must outlive every use of the raw pointer below, because it may be the only thing keeping
    // the document's last response alive.
    std::shared_ptr<Response> held;
    const Response* response = findResponse(context, held);
    // Having nothing to examine counts as a failed check, not as a skipped one.
    if (!response) {
        logWarn(log, L"No response found for Response Check Item %d", getId());
        return result(false, std::wstring(NO_RESPONSE));
    }
    logInfo(log, L"Response check examining Response %d", response->getId());
    const long long timeMs = response->getTimeMs();
    // Widened before multiplying, as a 32-bit product would overflow above 2,147,483 seconds and
    // the setters impose no range. The limit itself passes: with a minimum of 2, 1999 ms fails and
    // 2000 ms does not.
    if (timeMs < static_cast<long long>(m_minSeconds) * 1000)
        return result(false, format(TOO_FAST, m_minSeconds));
    // A limit of 0 is what a check carries before its limits are edited; taken literally it would
    // fail every response that took a millisecond, so it means "no upper limit".
    if (m_maxSeconds > 0 && timeMs > static_cast<long long>(m_maxSeconds) * 1000)
        return result(false, format(TOO_SLOW, m_maxSeconds));
    // Sizes are compared in bytes, 1024 to the KB, and both limits are inclusive: with 1 to 20 KB,
    // 1024 and 20480 bytes pass while 1023 and 20481 fail.
    if (m_checkSize) {
        const long long size = response->getTotalSize();
        if (size > static_cast<long long>(m_maxSizeKB) * 1024)
            return result(false, format(TOO_BIG, m_maxSizeKB));
        if (size < static_cast<long long>(m_minSizeKB) * 1024)
            return result(false, format(TOO_SMALL, m_minSizeKB));
    }
    return result(true, std::wstring(PASSED));
}

std::wstring ResponseCheckItem::toXml() const { return ScriptItem::toXml() + propertyTable().toXml(*this); }

void ResponseCheckItem::serializePayload(CXArchive& archive, unsigned version)
{
    // The base part comes first in the archive, and the same order serves reading and writing, so
    // the two calls cannot be swapped without misreading existing files.
    ScriptItem::serializePayload(archive, version);
    propertyTable().archive(*this, archive, archivedFormat(archive, version, s_runtimeClass));
}

} // namespace ostrel
