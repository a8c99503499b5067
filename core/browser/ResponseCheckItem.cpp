#include "core/browser/ResponseCheckItem.h"

#include "core/browser/Response.h"
#include "core/engine/Playable.h"
#include "base/Logging.h"
#include "core/model/ScriptDocument.h"

#include <mutex>

namespace ostrel {

OSTREL_IMPLEMENT_SERIAL(ResponseCheckItem, "ResponseCheckItem", 1 | VERSIONABLE_SCHEMA, &ScriptItem::s_runtimeClass)

log4cpp::Category& ResponseCheckItem::log = logCategory("ResponseCheckItem");

namespace {
constexpr std::wstring_view NO_RESPONSE = L"No Response Found";
constexpr std::wstring_view TOO_FAST = L"Response time was less than %d seconds";
constexpr std::wstring_view TOO_SLOW = L"Response time was greater than %d seconds";
constexpr std::wstring_view TOO_BIG = L"Response size was greater than %d KB";
constexpr std::wstring_view TOO_SMALL = L"Response size was smaller than %d KB";
constexpr std::wstring_view PASSED = L"Response Passed.";
// Stored in this order whatever the schema.
constexpr std::wstring_view STORED[] = { L"minSeconds", L"maxSeconds", L"minSizeKB", L"maxSizeKB", L"checkSize" };
} // namespace

ResponseCheckItem::ResponseCheckItem() { declareProperties(); }

ResponseCheckItem::ResponseCheckItem(ScriptDocument* document)
    : CheckItem(document)
{
    declareProperties();
}

ResponseCheckItem::~ResponseCheckItem() = default;

void ResponseCheckItem::declareProperties()
{
    static std::once_flag once;
    std::call_once(once, [this] {
        const std::wstring_view type = L"ResponseCheckItem";
        registerItemType(type);
        registerProperty(type, L"minSeconds", &ResponseCheckItem::m_minSeconds);
        registerProperty(type, L"maxSeconds", &ResponseCheckItem::m_maxSeconds);
        registerProperty(type, L"minSizeKB", &ResponseCheckItem::m_minSizeKB);
        registerProperty(type, L"maxSizeKB", &ResponseCheckItem::m_maxSizeKB);
        registerProperty(type, L"checkSize", &ResponseCheckItem::m_checkSize);
    });
}

Response* ResponseCheckItem::findResponse(Playable* context, std::shared_ptr<Response>& held) const
{
    const ScriptItem* from = context ? static_cast<const ScriptItem*>(context) : this;
    for (ScriptItem* at = previousInDocument(*from); at; at = previousInDocument(*at))
        if (auto* response = dynamic_cast<Response*>(at))
            return response;
    if (ScriptDocument* document = getDocument())
        held = document->getLastResponse();
    return held.get();
}

std::unique_ptr<CheckResult> ResponseCheckItem::check(Playable* context)
{
    std::shared_ptr<Response> held;
    const Response* response = findResponse(context, held);
    if (!response) {
        logWarn(log, L"No response found for Response Check Item %d", getId());
        return result(false, std::wstring(NO_RESPONSE));
    }
    logInfo(log, L"Response check examining Response %d", response->getId());
    const long long timeMs = response->getTimeMs();
    if (timeMs < static_cast<long long>(m_minSeconds) * 1000)
        return result(false, format(TOO_FAST, m_minSeconds));
    // A limit of 0 is what a check carries before its limits are edited; taken literally it would
    // fail every response that took a millisecond, so it means "no upper limit".
    if (m_maxSeconds > 0 && timeMs > static_cast<long long>(m_maxSeconds) * 1000)
        return result(false, format(TOO_SLOW, m_maxSeconds));
    if (m_checkSize) {
        const long long size = response->getTotalSize();
        if (size > static_cast<long long>(m_maxSizeKB) * 1024)
            return result(false, format(TOO_BIG, m_maxSizeKB));
        if (size < static_cast<long long>(m_minSizeKB) * 1024)
            return result(false, format(TOO_SMALL, m_minSizeKB));
    }
    return result(true, std::wstring(PASSED));
}

std::wstring ResponseCheckItem::toXml() const
{
    return ScriptItem::toXml() + toXmlElement(L"MaxSeconds", m_maxSeconds) + toXmlElement(L"MinSeconds", m_minSeconds)
        + toXmlElement(L"MaxSizeKB", m_maxSizeKB) + toXmlElement(L"MinSizeKB", m_minSizeKB)
        + toXmlElement(L"CheckSize", m_checkSize ? L"true" : L"false");
}

void ResponseCheckItem::serializePayload(CXArchive& archive, unsigned version)
{
    ScriptItem::serializePayload(archive, version);
    for (const std::wstring_view name : STORED)
        io(archive, name);
}

} // namespace ostrel
