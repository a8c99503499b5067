#pragma once
// A script item as the writers and the serialization filters see it (ExportItem): its class
// name, XML body, summary and children, each child viewed on first use.

#include "core/model/ExportSource.h"

#include <memory>
#include <vector>

namespace ostrel {

class ScriptItem;

class ItemExportView : public ExportItem {
public:
    explicit ItemExportView(const ScriptItem& item)
        : m_item(item)
    {
    }
    [[nodiscard]] std::string getClassName() const override;
    [[nodiscard]] std::wstring toXml() const override;
    [[nodiscard]] std::wstring toMaskedXml() const override;
    [[nodiscard]] std::optional<ExportSummary> getSummary() const override;
    [[nodiscard]] std::size_t getChildCount() const override;
    [[nodiscard]] const ExportItem& getChild(std::size_t index) const override;

private:
    const ScriptItem& m_item;
    mutable std::vector<std::unique_ptr<ItemExportView>> m_children;
};

} // namespace ostrel
