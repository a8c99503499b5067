#pragma once
// An in-memory document for the writer tests: a tree of items with fixed XML bodies and
// summaries, variables and preferences, standing in for the script document.

#include "core/model/ExportSource.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace ostrel::test {

struct FakeItem : ExportItem {
    FakeItem(std::string className, std::wstring body, std::optional<ExportSummary> summary = {})
        : className(std::move(className))
        , body(std::move(body))
        , summary(std::move(summary))
    {
    }
    // Adds a child and returns it, for building trees in place.
    FakeItem& add(std::string childClass, std::wstring childBody, std::optional<ExportSummary> childSummary = {});

    [[nodiscard]] std::string getClassName() const override { return className; }
    [[nodiscard]] std::wstring toXml() const override { return body; }
    [[nodiscard]] std::optional<ExportSummary> getSummary() const override { return summary; }
    [[nodiscard]] std::size_t getChildCount() const override { return children.size(); }
    [[nodiscard]] const ExportItem& getChild(std::size_t index) const override { return *children.at(index); }

    std::string className;
    std::wstring body;
    std::optional<ExportSummary> summary;
    std::vector<std::unique_ptr<FakeItem>> children;
};

// A summary with the given counters, in the summary's own XML form.
[[nodiscard]] ExportSummary makeSummary(long played, long failed, long warnings = 0, long assertions = 0);

struct FakeExportSource : ExportSource {
    explicit FakeExportSource(std::unique_ptr<FakeItem> script)
        : script(std::move(script))
    {
    }

    [[nodiscard]] std::vector<ExportVariable> getVariables() const override { return variables; }
    [[nodiscard]] const ExportItem& getScript() const override { return *script; }
    [[nodiscard]] int getPreferenceInt(std::wstring_view name, int defaultValue) const override;
    [[nodiscard]] std::filesystem::path getInstallDirectory() const override { return installDirectory; }
    // Stands in for the XML archive: the hand-built form of the tree, with the filter applied to
    // every child. Records the filter it was given.
    void writeXmlArchive(std::string& output, const std::shared_ptr<SerializationFilter>& filter) override;

    std::unique_ptr<FakeItem> script;
    std::vector<ExportVariable> variables;
    std::map<std::wstring, int, std::less<>> preferences;
    std::filesystem::path installDirectory;
    std::shared_ptr<SerializationFilter> lastFilter;
    int archiveWrites = 0;
};

} // namespace ostrel::test
