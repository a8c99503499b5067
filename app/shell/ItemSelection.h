#pragma once
// The multi-selection of the script tree, by item id in the order chosen. The document owns one.

#include <vector>

namespace ostrel {

class ItemSelection {
public:
    [[nodiscard]] const std::vector<long>& getIds() const { return m_ids; }
    [[nodiscard]] bool isSelected(long id) const;
    // Adds the id unless it is selected already.
    void select(long id);
    void deselect(long id);
    void clear() { m_ids.clear(); }

private:
    std::vector<long> m_ids;
};

} // namespace ostrel
