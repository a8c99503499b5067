#pragma once
// A requirement or test-case reference attached to a script (by page scripts and plug-ins through
// automation): an id, a type and a title, and whether it has been mapped.

#include "core/model/ScriptItem.h"

#include <string>

namespace ostrel {

class ReferenceItem : public ScriptItem {
    OSTREL_DECLARE_SERIAL(ReferenceItem)
public:
    ReferenceItem();
    explicit ReferenceItem(ScriptDocument* document);

    [[nodiscard]] const std::wstring& getReferenceId() const { return m_referenceId; }
    void setReferenceId(std::wstring id) { m_referenceId = std::move(id); }
    [[nodiscard]] const std::wstring& getType() const { return m_type; }
    void setType(std::wstring type) { m_type = std::move(type); }
    [[nodiscard]] const std::wstring& getTitle() const { return m_title; }
    void setTitle(std::wstring title) { m_title = std::move(title); }
    [[nodiscard]] bool getMapped() const { return m_mapped; }
    void setMapped(bool mapped) { m_mapped = mapped; }

    // The common fragments, then "refId", "title" and "type".
    [[nodiscard]] std::wstring toXml() const override;

    // The reference's properties, in stored order.
    [[nodiscard]] static const PropertyTable<ReferenceItem>& propertyTable();

protected:
    // "referenceId", "type", "title", then "mapped" (schema 2 on).
    void serializePayload(CXArchive& archive, unsigned version) override;

private:
    bool m_mapped = false;
    std::wstring m_title;
    std::wstring m_referenceId;
    std::wstring m_type;
};

} // namespace ostrel
