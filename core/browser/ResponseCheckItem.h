#pragma once
// Checks the response nearest before the asking item in document order (else the document's last
// response) against time limits in seconds and, when asked, size limits in KB.

#include "core/engine/CheckItem.h"

#include <cstdint>

namespace log4cpp {
class Category;
}

namespace ostrel {

class Response;

class ResponseCheckItem : public CheckItem {
    OSTREL_DECLARE_SERIAL(ResponseCheckItem)
public:
    ResponseCheckItem();
    explicit ResponseCheckItem(ScriptDocument* document);
    ~ResponseCheckItem() override;

    [[nodiscard]] const std::int32_t& getMinSeconds() const { return m_minSeconds; }
    void setMinSeconds(const std::int32_t& seconds) { m_minSeconds = seconds; }
    // 0 or less: no upper time limit (the value of a check whose limit was never set).
    [[nodiscard]] const std::int32_t& getMaxSeconds() const { return m_maxSeconds; }
    void setMaxSeconds(const std::int32_t& seconds) { m_maxSeconds = seconds; }
    [[nodiscard]] const std::int32_t& getMinSizeKB() const { return m_minSizeKB; }
    void setMinSizeKB(const std::int32_t& size) { m_minSizeKB = size; }
    [[nodiscard]] const std::int32_t& getMaxSizeKB() const { return m_maxSizeKB; }
    void setMaxSizeKB(const std::int32_t& size) { m_maxSizeKB = size; }
    [[nodiscard]] const bool& getCheckSize() const { return m_checkSize; }
    void setCheckSize(const bool& check) { m_checkSize = check; }

    [[nodiscard]] std::unique_ptr<CheckResult> check(Playable* context) override;
    [[nodiscard]] std::wstring toXml() const override;

    static log4cpp::Category& log;

    // The check's limits, in stored order (stored whatever the schema).
    [[nodiscard]] static const PropertyTable<ResponseCheckItem>& propertyTable();

protected:
    void serializePayload(CXArchive& archive, unsigned version) override;

private:
    [[nodiscard]] Response* findResponse(Playable* context, std::shared_ptr<Response>& held) const;

    bool m_checkSize = false;
    std::int32_t m_minSizeKB = 0;
    std::int32_t m_maxSizeKB = 0;
    std::int32_t m_maxSeconds = 0;
    std::int32_t m_minSeconds = 0;
};

} // namespace ostrel
