/*
 * Turns the responses stored in a script tree into CSV text. One walk finds the collecting items,
 * and their order in the tree fixes the order of the columns. Their responses are pooled, sorted
 * by time and then cut into rows, each row taking as many neighbours as fit side by side. Rows
 * look up their column by the owner's id, so the column map has to be filled before the first row
 * is written.
 */
#include "app/items/save/ResponseTimeWriter.h"

#include "app/items/http/Request.h"
#include "core/browser/Response.h"
#include "core/engine/Playable.h"
#include "core/engine/ResponsesItem.h"
#include "core/model/ExportSource.h"
#include "core/model/ScriptDocument.h"
#include "core/report/DocumentWriters.h"

#include <algorithm>
#include <array>
#include <map>
#include <vector>

namespace ostrel {

namespace {

// The initialiser does the registering while static objects are set up; the constant itself is
// never read.
[[maybe_unused]] const bool s_responseTimeWriterRegistered = DocumentWriters::add(ResponseTimeWriter::CLASS_NAME,
    []() -> std::unique_ptr<DocumentWriter> { return std::make_unique<ResponseTimeWriter>(); });

// A CSV field in double quotes; quotes inside are doubled so a label cannot shift the columns.
std::wstring csvQuoted(std::wstring_view text)
{
    // For example, a"b becomes "a""b".
    std::wstring out = L"\"";
    for (wchar_t c : text) {
        if (c == L'"')
            out += L'"';
        out += c;
    }
    return out + L"\"";
}

// A request without a label is headed by its URL, and another item without a name by its id, which
// needs no quotes as it is a plain number.
std::wstring heading(Playable& item)
{
    if (auto* request = dynamic_cast<Request*>(&item)) {
        const std::wstring label = request->getLabel(Request::Substitute::No);
        return csvQuoted(label.empty() ? request->getUrl(Request::Substitute::No) : label);
    }
    const std::wstring name = item.getProperty(L"itemName");
    return name.empty() ? std::to_wstring(item.getId()) : csvQuoted(name);
}

// The search begins at the parent, so an item that is itself playable is not its own answer.
Playable* nearestPlayable(ScriptItem& item)
{
    for (ScriptItem* at = item.getParent(); at; at = at->getParent())
        if (auto* playable = dynamic_cast<Playable*>(at))
            return playable;
    return nullptr;
}

void collectResponsesItems(ScriptItem& root, std::vector<ResponsesItem*>& found)
{
    // An explicit stack keeps a deep tree off the call stack. Children are pushed last to first,
    // so a, b, c are popped as a, b, c and the items are found in tree order.
    std::vector<ScriptItem*> pending { &root };
    while (!pending.empty()) {
        ScriptItem* item = pending.back();
        pending.pop_back();
        if (auto* responses = dynamic_cast<ResponsesItem*>(item))
            found.push_back(responses);
        const auto& children = item->getSubItems();
        for (auto it = children.rbegin(); it != children.rend(); ++it)
            pending.push_back(it->get());
    }
}

} // namespace

std::wstring ResponseTimeWriter::formatTimeStamp(std::time_t stamp)
{
    static constexpr std::array<const wchar_t*, 12> MONTHS { L"Jan", L"Feb", L"Mar", L"Apr", L"May", L"Jun", L"Jul",
        L"Aug", L"Sep", L"Oct", L"Nov", L"Dec" };
    std::tm local {};
    // tm_year counts from 1900 and tm_mon from 0, so 99 and 0 print as 1999 and Jan. A stamp that
    // cannot be converted gives an empty text.
    if (!localtime_r(&stamp, &local))
        return {};
    std::array<wchar_t, 64> text {};
    std::swprintf(text.data(), text.size(), L"%02d:%02d:%02d %02d %ls %04d", local.tm_hour, local.tm_min, local.tm_sec,
        local.tm_mday, MONTHS.at(static_cast<std::size_t>(local.tm_mon)), local.tm_year + 1900);
    return text.data();
}

std::wstring ResponseTimeWriter::table(ScriptItem& root)
{
    std::vector<ResponsesItem*> collectors;
    collectResponsesItems(root, collectors);

    std::wstring text = L"Time";
    std::vector<Response*> responses;
    std::map<long, int> columns;
    for (ResponsesItem* collector : collectors) {
        auto* owner = dynamic_cast<Playable*>(collector->getParent());
        if (!owner || !owner->isActive())
            continue;
        // Comparing the count before and after shows whether this collector added a response; one
        // that added none gets no heading and uses up no column number.
        const std::size_t before = responses.size();
        for (const auto& child : collector->getSubItems())
            if (auto* response = dynamic_cast<Response*>(child.get()))
                responses.push_back(response);
        if (responses.size() == before)
            continue;
        text += L"," + heading(*owner);
        columns.emplace(owner->getId(), static_cast<int>(columns.size()));
    }
    text += L"\n";

    // Equal stamps are ordered by id, which keeps the order of rows definite when several
    // responses share a stamp.
    std::stable_sort(responses.begin(), responses.end(), [](const Response* a, const Response* b) {
        if (a->getTimeStamp() != b->getTimeStamp())
            return a->getTimeStamp() < b->getTimeStamp();
        return a->getId() < b->getId();
    });
    const int columnCount = static_cast<int>(columns.size());
    // Gives -1 for no owner or an owner without a column, which can never equal the column + 1
    // that continues a row.
    const auto columnOf = [&columns](Playable* owner) {
        const auto found = owner ? columns.find(owner->getId()) : columns.end();
        return found == columns.end() ? -1 : found->second;
    };
    // With columns A, B, C the sequence A1, B1, C1, A2, C2 makes three rows: "t,A1,B1,C1,", then
    // "t,A2,,,", as C is not next to A, then "t,,,C2,".
    for (std::size_t at = 0; at < responses.size();) {
        Response& first = *responses[at];
        Playable* owner = nearestPlayable(first);
        // Raised to at least 0 because -1 would become a huge comma count in the cast below.
        int column = std::max(columnOf(owner), 0);
        text += formatTimeStamp(first.getTimeStamp()) + L",";
        text.append(static_cast<std::size_t>(column), L',');
        text += std::to_wstring(first.getTimeMs());
        ++at;
        while (at < responses.size()) {
            Playable* next = nearestPlayable(*responses[at]);
            if (!next || !owner || next->getParent() != owner->getParent() || columnOf(next) != column + 1)
                break;
            text += L"," + std::to_wstring(responses[at]->getTimeMs());
            ++column;
            ++at;
        }
        // With three columns and the last value in column 1, two commas follow: one for column 2
        // and one for the closing empty field.
        text.append(static_cast<std::size_t>(std::max(columnCount - column, 0)), L',');
        text += L"\n";
    }
    return text;
}

void ResponseTimeWriter::write(ExportSource& document, std::string& output)
{
    ScriptDocument* live = document.getDocument();
    ScriptItem* root = live ? live->getScript() : nullptr;
    // The fallback text equals what table returns for a tree without responses.
    output += toUtf8(root ? table(*root) : std::wstring(L"Time\n"));
}

} // namespace ostrel
