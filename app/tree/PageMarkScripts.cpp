/*
 * Supplies JavaScript fragments for highlight scripts: a fixed prelude that gathers the documents,
 * and marking statements built around a variable name.
 */
#include "app/tree/PageMarkScripts.h"

#include "base/Text.h"
#include "core/browser/PageHelpers.h"

namespace ostrel::pagemark {

namespace {

// The try lets the walk continue when reading a frame's document throws.
constexpr std::wstring_view DOCUMENTS = LR"js(
  const docs = [];
  const collect = (d) => {
    docs.push(d);
    for (const f of d.querySelectorAll('iframe,frame')) {
      try { if (f.contentDocument) collect(f.contentDocument); } catch (e) {}
    }
  };
  collect(document);
)js";

// %1$s the highlight function, %2$s and %3$s the element.
constexpr std::wstring_view MARK = L"(%s).call(%s); %s.scrollIntoView({ block: 'nearest' });";

} // namespace

std::wstring_view documentsPrelude() { return DOCUMENTS; }

std::wstring markStatements(std::wstring_view element)
{
    // The first element becomes the highlight function's this, the second is scrolled to.
    return format(MARK, PageHelpers::highlightFunction(), element, element);
}

} // namespace ostrel::pagemark
