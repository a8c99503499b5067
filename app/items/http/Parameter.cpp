#include "app/items/http/Parameter.h"

#include "app/items/http/HttpItemFormat.h"
#include "core/browser/RequestUtils.h"
#include "base/CodePage.h"
#include "core/model/MiscUtils.h"
#include "core/model/Variable.h"

#include <mutex>

namespace ostrel {

OSTREL_IMPLEMENT_SERIAL(Parameter, "Parameter", Parameter::SCHEMA | VERSIONABLE_SCHEMA, &ScriptItem::s_runtimeClass)

namespace {
// Files after this version hold the send-equals flag.
constexpr int SEND_EQUALS_VERSION = 20303;
} // namespace

Parameter::Parameter() { declareProperties(); }

Parameter::Parameter(
    ScriptDocument* document, std::wstring name, std::wstring value, bool sendEquals, std::int32_t method)
    : ScriptItem(document)
    , m_method(method)
    , m_name(std::move(name))
    , m_value(std::move(value))
{
    setSendEquals(sendEquals);
    declareProperties();
}

Parameter::~Parameter() = default;

void Parameter::declareProperties()
{
    static std::once_flag once;
    std::call_once(once, [this] {
        const std::wstring_view type = L"Parameter";
        registerItemType(type);
        registerProperty(type, L"name", &Parameter::m_name);
        registerProperty(type, L"value", &Parameter::m_value);
        registerProperty(type, L"method", &Parameter::m_method);
    });
}

bool Parameter::linkTo(Variable& variable) { return variable.link(m_value); }

std::wstring Parameter::toXml() const
{
    std::wstring xml = ScriptItem::toXml() + toXmlElement(L"Name", m_name);
    if (!MiscUtils::containsIllegalXMLChars(m_value))
        xml += toXmlElement(L"Value", m_value);
    return xml + toXmlElement(L"sendEquals", static_cast<long>(m_sendEquals))
        + toXmlElement(L"EncodedName", ansiToWide(RequestUtils::URLencode(m_name, {})))
        + toXmlElement(L"EncodedValue", ansiToWide(RequestUtils::URLencode(m_value, {})));
}

void Parameter::serializePayload(CXArchive& archive, unsigned version)
{
    const std::uint32_t schema = archive.isStoring() ? writtenSchema(s_runtimeClass) : archive.getObjectSchema();
    const int documentVersion = archive.isStoring() ? writtenDocumentVersion() : loadedDocumentVersion(getDocument());
    ScriptItem::serializePayload(archive, version);
    io(archive, L"name");
    if (archive.isStoring()) {
        // Newer files hold the value url-encoded, older ones as it is.
        if (schema >= 4)
            archive.out(L"value", ansiToWide(RequestUtils::URLencode(m_value, {})));
        else
            out(archive, L"value");
    } else if (schema >= 4) {
        std::wstring value;
        archive.in(L"value", value);
        RequestUtils::unescape(value);
        m_value = value;
    } else {
        in(archive, L"value");
    }
    if (documentVersion >= SEND_EQUALS_VERSION) {
        if (schema >= 3) {
            bool sendEquals = isSendEquals();
            if (archive.isLoading() && !archive.hasElement(L"sendEquals"))
                sendEquals = true; // the XML form may leave it out
            else
                archiveValue(archive, L"sendEquals", sendEquals);
            setSendEquals(sendEquals);
        } else {
            // Old files hold the raw 16-bit boolean without a name.
            archiveValue(archive, L"sendEquals", m_sendEquals);
        }
    }
    if (schema >= 2)
        io(archive, L"method");
}

} // namespace ostrel
