/*
 * Writes a tree of fake items as XML for export tests and builds the summaries they carry. Each
 * item is written as an element named after its class, holding its own XML, its summary if it has
 * one, and then its children.
 */
#include "tests/support/FakeExportSource.h"

#include "core/archive/SerializationFilter.h"
#include "base/Text.h"

namespace ostrel::test {

namespace {

// Item XML is inserted as it stands, without escaping.
void writeFiltered(const ExportItem& item, const SerializationFilter* filter, std::wstring& out)
{
    out += L"<" + fromUtf8(item.getClassName()) + L">" + item.toXml();
    if (const auto summary = item.getSummary())
        out += summary->xml;
    out += L"<ChildItems>";
    // An excluded child drops out with its whole subtree. The filter is asked about children only,
    // so the root item is written in any case.
    for (std::size_t i = 0; i < item.getChildCount(); ++i)
        if (!filter || !filter->excludes(item.getChild(i)))
            writeFiltered(item.getChild(i), filter, out);
    out += L"</ChildItems></" + fromUtf8(item.getClassName()) + L">\n";
}

} // namespace

FakeItem& FakeItem::add(std::string childClass, std::wstring childBody, std::optional<ExportSummary> childSummary)
{
    children.push_back(
        std::make_unique<FakeItem>(std::move(childClass), std::move(childBody), std::move(childSummary)));
    // Returns the new child, not this item, so chained calls build deeper levels.
    return *children.back();
}

ExportSummary makeSummary(long played, long failed, long warnings, long assertions)
{
    ExportSummary summary;
    summary.failures = failed;
    summary.warnings = warnings;
    summary.assertions = assertions;
    // Succeeded is derived: 5 played with 2 failed gives 3.
    summary.xml = format(L"<summary><played>%d</played><succeeded>%d</succeeded><failed>%d</failed>"
                         L"<assertions>%d</assertions><averageResponseTime>0</averageResponseTime>"
                         L"<maxResponseTime>0</maxResponseTime><warnings>%d</warnings><timeouts>0</timeouts>"
                         L"<reviews>0</reviews></summary>",
        played, played - failed, failed, assertions, warnings);
    return summary;
}

int FakeExportSource::getPreferenceInt(std::wstring_view name, int defaultValue) const
{
    const auto found = preferences.find(name);
    return found == preferences.end() ? defaultValue : found->second;
}

void FakeExportSource::writeXmlArchive(std::string& output, const std::shared_ptr<SerializationFilter>& filter)
{
    ++archiveWrites;
    lastFilter = filter;
    std::wstring text = L"<?xml version='1.0' encoding='UTF-8'?>\n<OstrelDocument>";
    writeFiltered(*script, filter.get(), text);
    text += L"</OstrelDocument>";
    // Appends, so text already in `output` stays in front.
    output += toUtf8(text);
}

} // namespace ostrel::test
