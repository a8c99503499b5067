#pragma once
// One name and value of a request: a value of the URL's query string or of a url-encoded POST
// body. Names and values are kept unescaped and may hold variable references.

#include "core/model/ScriptItem.h"

#include <cstdint>
#include <string>

namespace ostrel {

class Parameter final : public ScriptItem, public Linkable {
    OSTREL_DECLARE_SERIAL(Parameter)
public:
    static constexpr std::uint32_t SCHEMA = 5;
    // 0: the request's default method decides; 1: query string; 2: POST body.
    static constexpr std::int32_t METHOD_DEFAULT = 0;

    Parameter();
    Parameter(ScriptDocument* document, std::wstring name, std::wstring value, bool sendEquals, std::int32_t method);
    ~Parameter() override;

    [[nodiscard]] const std::wstring& getName() const { return m_name; }
    void setName(const std::wstring& name) { m_name = name; }
    [[nodiscard]] const std::wstring& getValue() const { return m_value; }
    void setValue(const std::wstring& value) { m_value = value; }
    [[nodiscard]] const std::int32_t& getMethod() const { return m_method; }
    void setMethod(std::int32_t method) { m_method = method; }
    // Send "=" even when the value is empty.
    [[nodiscard]] bool isSendEquals() const { return m_sendEquals != 0; }
    void setSendEquals(bool sendEquals) { m_sendEquals = sendEquals ? -1 : 0; }
    // The value is what a password field of the recorded page sent: the script keeps it, what
    // people read of the script (reports, exports) shows it masked.
    [[nodiscard]] bool isPassword() const { return m_password; }
    void setPassword(bool password) { m_password = password; }

    // A value equal to the variable's value becomes a reference to it.
    bool linkTo(Variable& variable) override;
    [[nodiscard]] std::wstring toXml() const override;
    // The same with a password field's value masked.
    [[nodiscard]] std::wstring toMaskedXml() const override;

    // Name, value, the send-equals flag, the method and the password mark, in stored order.
    [[nodiscard]] static const PropertyTable<Parameter>& propertyTable();

protected:
    void serializePayload(CXArchive& archive, unsigned version) override;

private:
    void serializeValue(CXArchive& archive, const ArchivedFormat& archived);
    void serializeSendEquals(CXArchive& archive, const ArchivedFormat& archived);
    [[nodiscard]] std::wstring xmlBody(const std::wstring& value) const;

    std::int32_t m_method = METHOD_DEFAULT;
    std::wstring m_name = L"name";
    std::wstring m_value = L"value";
    std::int16_t m_sendEquals = -1; // stored as a 16-bit boolean: -1 true, 0 false
    bool m_password = false;
};

} // namespace ostrel
