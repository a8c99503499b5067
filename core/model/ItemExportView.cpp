/*
 * Answers export queries by forwarding them to the wrapped item, which is held by reference and
 * must outlive the view.
 */
#include "core/model/ItemExportView.h"

#include "core/model/ScriptItem.h"
#include "core/model/Summary.h"

namespace ostrel {

std::string ItemExportView::getClassName() const { return m_item.getRuntimeClass().name; }

std::wstring ItemExportView::toXml() const { return m_item.toXml(); }

std::wstring ItemExportView::toMaskedXml() const { return m_item.toMaskedXml(); }

std::optional<ExportSummary> ItemExportView::getSummary() const
{
    // An item that is not Summarizable gives no summary at all, as opposed to one with zero
    // counts.
    const auto* summarizable = dynamic_cast<const Summarizable*>(&m_item);
    if (!summarizable)
        return std::nullopt;
    const Summary& summary = summarizable->getSummary();
    return ExportSummary { summary.toXml(), summary.getFailed(), summary.getWarnings(), summary.getAssertions() };
}

std::size_t ItemExportView::getChildCount() const { return m_item.getChildCount(); }

const ExportItem& ItemExportView::getChild(std::size_t index) const
{
    // Views of all children are made together when the counts differ, which ends references
    // returned earlier; an index past the end throws std::out_of_range.
    if (m_children.size() != m_item.getChildCount()) {
        m_children.clear();
        for (const auto& child : m_item.getSubItems())
            m_children.push_back(std::make_unique<ItemExportView>(*child));
    }
    return *m_children.at(index);
}

} // namespace ostrel
