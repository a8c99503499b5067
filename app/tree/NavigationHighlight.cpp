#include "app/tree/NavigationHighlight.h"

#include "app/tree/DocumentCommandHost.h"
#include "app/tree/PageMarkScripts.h"
#include "base/GenericException.h"
#include "base/Logging.h"
#include "base/Text.h"
#include "core/browser/ElementReference.h"
#include "core/browser/NameOrIdReference.h"
#include "core/browser/PageElements.h"
#include "core/browser/VisibleTextReference.h"

#include <boost/algorithm/string/trim.hpp>
#include <nlohmann/json.hpp>

namespace ostrel::navigationhighlight {

namespace {

// The documents' statements, then the table function.
constexpr std::wstring_view TABLES = LR"((() => {
  %s
  return JSON.stringify(docs.map(%s));
})())";

// The documents' statements, document, position, then the mark of `element`.
constexpr std::wstring_view MARK_REFERENCE = LR"((() => {
  %s
  const doc = docs[%d];
  const element = doc ? doc.getElementsByTagName('*')[%d] : undefined;
  if (!element) return 'notfound';
  %s
  return 'found';
})())";

// The expression as the reference plays it (a failing expression finds nothing), then the mark.
constexpr std::wstring_view REFERENCE = LR"((() => {
  let element = null;
  try { element = (%s); } catch (e) {}
  if (!element || element.nodeType !== 1) return 'notfound';
  %s
  return 'found';
})())";

} // namespace

std::wstring tablesScript() { return format(TABLES, pagemark::documentsPrelude(), pageTableFunction()); }

std::wstring markScript(std::size_t document, std::int32_t position)
{
    return format(
        MARK_REFERENCE, pagemark::documentsPrelude(), document, position, pagemark::markStatements(L"element"));
}

std::wstring referenceScript(const std::wstring& expression)
{
    std::wstring trimmed = expression;
    while (!trimmed.empty() && trimmed.back() == L';')
        trimmed.pop_back();
    return format(REFERENCE, trimmed, pagemark::markStatements(L"element"));
}

std::optional<std::pair<std::size_t, std::int32_t>> findInTables(
    ElementReference& reference, const std::wstring& text, std::string_view tables)
{
    const nlohmann::json documents = nlohmann::json::parse(tables, nullptr, false);
    if (!documents.is_array())
        return std::nullopt;
    PageElementTable table;
    for (const nlohmann::json& rows : documents)
        table.push_back({ FrameId {}, parsePageElements(rows.dump()) });
    const std::wstring value = boost::algorithm::trim_copy(text);
    if (auto* visible = dynamic_cast<VisibleTextReference*>(&reference))
        return visible->search(table, value);
    if (const auto* nameOrId = dynamic_cast<const NameOrIdReference*>(&reference))
        return nameOrId->search(table, value);
    return std::nullopt;
}

void highlight(DocumentCommandHost& commands, Browser& browser, std::shared_ptr<ElementReference> reference,
    const std::wstring& text, std::function<void(bool found)> done)
{
    if (reference->isType(ElementReference::REFERENCE_TYPE_SCRIPT)) {
        commands.evaluateLater(browser, referenceScript(text),
            [done = std::move(done)](std::optional<std::wstring> answer) { done(answer && *answer == FOUND); });
        return;
    }
    // The page answering means its view, and the window holding the view and this host, are
    // still there: the second call starts from inside the first one's answer.
    commands.evaluateLater(browser, tablesScript(),
        [&commands, &browser, reference = std::move(reference), text, done = std::move(done)](
            std::optional<std::wstring> answer) {
            std::optional<std::pair<std::size_t, std::int32_t>> found;
            try {
                if (answer)
                    found = findInTables(*reference, text, toUtf8(*answer));
            } catch (const GenericException& error) {
                // A regular expression that does not compile finds nothing, as in play.
                logWarn(ElementReference::log, L"Unable to search for %s: %s", text, error.getMessage());
            }
            if (!found) {
                done(false);
                return;
            }
            commands.evaluateLater(browser, markScript(found->first, found->second),
                [done](std::optional<std::wstring> marked) { done(marked && *marked == FOUND); });
        });
}

} // namespace ostrel::navigationhighlight
