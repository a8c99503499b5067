#pragma once
// Item classes for the archive tests of whole trees: a summarizable node with a property of every
// type and a schema-gated payload, a plain leaf, and a leaf class that the tests' filter excludes.

#include "core/model/ScriptItem.h"
#include "core/archive/SerializationFilter.h"
#include "core/model/Summary.h"

#include <ctime>
#include <string>
#include <vector>

namespace ostrel::test {

class TreeNode : public ScriptItem, public Summarizable {
    OSTREL_DECLARE_SERIAL(TreeNode)
public:
    TreeNode();
    explicit TreeNode(ScriptDocument* document);

    // Schema 1 nodes stored no summary.
    [[nodiscard]] bool isSummaryLoadable(int schema) const override { return schema >= 2; }
    [[nodiscard]] std::wstring toXml() const override;

    std::wstring m_label;
    std::int32_t m_count = 0;
    bool m_enabled = false;
    bool m_inherited = false;
    std::int16_t m_small = 0;
    std::time_t m_when = 0;
    std::uint32_t m_mask = 0;
    double m_ratio = 0; // schema 2 on
    std::vector<std::wstring> m_tags; // schema 3 on
    std::uint32_t m_schemaSeen = 0;

protected:
    void serializePayload(CXArchive& archive, unsigned version) override;

private:
    void declareProperties();
};

class TreeLeaf : public ScriptItem {
    OSTREL_DECLARE_SERIAL(TreeLeaf)
public:
    TreeLeaf();
    explicit TreeLeaf(ScriptDocument* document);
    std::wstring m_text;

protected:
    void serializePayload(CXArchive& archive, unsigned version) override;

private:
    void declareProperties();
};

// Left out by SkipFilter.
class TreeSkipped : public TreeLeaf {
    OSTREL_DECLARE_SERIAL(TreeSkipped)
public:
    using TreeLeaf::TreeLeaf;
};

class SkipFilter : public SerializationFilter {
public:
    [[nodiscard]] bool excludesClass(const RuntimeClass& runtimeClass) const override;
    [[nodiscard]] bool excludes(const ExportItem& item) const override;
};

} // namespace ostrel::test
