/*
 * Keeps the selected ids as a list without duplicates, searched from the front for each test or
 * change.
 */
#include "app/shell/ItemSelection.h"

#include "app/shell/DocumentHints.h"
#include "core/model/ScriptDocument.h"

#include <algorithm>

namespace ostrel {

bool ItemSelection::isSelected(long id) const { return std::find(m_ids.begin(), m_ids.end(), id) != m_ids.end(); }

void ItemSelection::select(long id)
{
    if (!isSelected(id))
        m_ids.push_back(id);
}

void ItemSelection::deselect(long id)
{
    if (const auto it = std::find(m_ids.begin(), m_ids.end(), id); it != m_ids.end())
        m_ids.erase(it);
}

void ItemSelection::clear()
{
    // Emptied before the views are told, so a view that reads the selection during its update
    // finds none.
    m_ids.clear();
    m_document.updateViews(hints::SELECTION_CLEARED, nullptr);
}

} // namespace ostrel
