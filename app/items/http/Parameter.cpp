/*
 * Holds one name and value pair of a request, with its method, password flag and send-equals flag,
 * and writes it to XML and to the archive. Archiving goes through the property table, which calls
 * serializeValue and serializeSendEquals for the two fields whose stored form depends on the
 * schema. Both XML forms share xmlBody and differ in the value text they hand it.
 */
#include "app/items/http/Parameter.h"
#include "core/model/PropertyFields.h"

#include "app/items/http/HttpItemFormat.h"
#include "core/browser/RequestUtils.h"
#include "base/CodePage.h"
#include "core/model/MiscUtils.h"
#include "core/model/Variable.h"

namespace ostrel {

OSTREL_IMPLEMENT_SERIAL(Parameter, "Parameter", Parameter::SCHEMA | VERSIONABLE_SCHEMA, &ScriptItem::s_runtimeClass)

namespace {
// Files after this version hold the send-equals flag.
constexpr int SEND_EQUALS_VERSION = 20303;
} // namespace

Parameter::Parameter() { propertyTable().declare(); }

Parameter::Parameter(
    ScriptDocument* document, std::wstring name, std::wstring value, bool sendEquals, std::int32_t method)
    : ScriptItem(document)
    , m_method(method)
    , m_name(std::move(name))
    , m_value(std::move(value))
{
    setSendEquals(sendEquals);
    propertyTable().declare();
}

Parameter::~Parameter() = default;

const PropertyTable<Parameter>& Parameter::propertyTable()
{
    using P = ItemProperty<Parameter>;
    // Entries are archived in this order, so each has to stay at the place where files already
    // written hold it.
    static const P properties[] = {
        P(L"name", &Parameter::m_name, L"name").xml(L"Name"),
        // Archived by serializeValue: url-encoded from schema 4 on. Its XML element is left out
        // when the value holds characters XML cannot carry.
        P(L"value", &Parameter::m_value, L"value").notArchived(),
        P::archived(&Parameter::serializeValue),
        P::archived(&Parameter::serializeSendEquals).since(FormatGate::DocumentVersion, SEND_EQUALS_VERSION),
        P(L"method", &Parameter::m_method, METHOD_DEFAULT).since(FormatGate::Schema, 2),
        P(L"password", &Parameter::m_password, false).since(FormatGate::Schema, 5),
    };
    static const PropertyTable<Parameter> table(L"Parameter", properties);
    return table;
}

OSTREL_DESCRIBE_FIELDS(Parameter)

bool Parameter::linkTo(Variable& variable) { return variable.link(m_value); }

std::wstring Parameter::toXml() const { return xmlBody(m_value); }

std::wstring Parameter::toMaskedXml() const { return xmlBody(shownValue(m_value, m_password)); }

std::wstring Parameter::xmlBody(const std::wstring& value) const
{
    std::wstring xml = ScriptItem::toXml() + propertyTable().toXml(*this);
    // A value that cannot stand in XML loses this element, but EncodedValue below still carries
    // it. Both must be built from the argument and not from m_value, since the argument may be the
    // masked text.
    if (!MiscUtils::containsIllegalXMLChars(value))
        xml += toXmlElement(L"Value", value);
    return xml + toXmlElement(L"sendEquals", static_cast<long>(m_sendEquals))
        + toXmlElement(L"EncodedName", ansiToWide(RequestUtils::URLencode(m_name, {})))
        + toXmlElement(L"EncodedValue", ansiToWide(RequestUtils::URLencode(value, {})));
}

void Parameter::serializePayload(CXArchive& archive, unsigned version)
{
    ArchivedFormat format = archivedFormat(archive, version, s_runtimeClass);
    // The send-equals entry is gated on the document's version. A document that has read no file
    // counts as current, so an undo snapshot of a new script still restores the flag.
    if (archive.isLoading())
        format.documentVersion = loadedDocumentVersion(getDocument());
    ScriptItem::serializePayload(archive, version);
    propertyTable().archive(*this, archive, format);
}

void Parameter::serializeValue(CXArchive& archive, const ArchivedFormat& archived)
{
    if (archived.schema < 4) {
        io(archive, L"value"); // as it is
    } else if (archive.isStoring()) {
        // An export for people shows a password field's value masked; the script keeps it.
        const std::wstring& value = archive.getSecrets() == Secrets::Masked ? shownValue(m_value, m_password) : m_value;
        // Masking comes before the encoding and leaves m_value itself untouched.
        archive.out(L"value", ansiToWide(RequestUtils::URLencode(value, {})));
    } else {
        // unescape works in place, so a local takes the encoded text and m_value receives only the
        // decoded form.
        std::wstring value;
        archive.in(L"value", value);
        RequestUtils::unescape(value);
        m_value = value;
    }
}

void Parameter::serializeSendEquals(CXArchive& archive, const ArchivedFormat& archived)
{
    if (archived.schema < 3) {
        // Old files hold the raw 16-bit boolean without a name.
        archiveValue(archive, L"sendEquals", m_sendEquals);
        return;
    }
    // From schema 3 on the flag is archived as a bool and not in its raw form, hence the copy. On
    // storing, the call at the end just sets the same value again.
    bool sendEquals = isSendEquals();
    if (archive.isLoading() && !archive.hasElement(L"sendEquals"))
        sendEquals = true; // the XML form may leave it out
    else
        archiveValue(archive, L"sendEquals", sendEquals);
    setSendEquals(sendEquals);
}

} // namespace ostrel
