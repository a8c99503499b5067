#pragma once
// The multi-selection of the script tree, by item id in the order chosen. The document owns one;
// clearing it tells the document's views.

#include <vector>

namespace ostrel {

class ScriptDocument;

class ItemSelection {
public:
    explicit ItemSelection(ScriptDocument& document)
        : m_document(document)
    {
    }
    [[nodiscard]] const std::vector<long>& getIds() const { return m_ids; }
    [[nodiscard]] bool isSelected(long id) const;
    // Adds the id unless it is selected already.
    void select(long id);
    void deselect(long id);
    void clear();

private:
    ScriptDocument& m_document;
    std::vector<long> m_ids;
};

} // namespace ostrel
