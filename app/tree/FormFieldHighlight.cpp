#include "app/tree/FormFieldHighlight.h"

#include "base/Text.h"
#include "core/browser/FormValue.h"

#include <nlohmann/json.hpp>

namespace ostrel::formfield {

namespace {

// A JavaScript string literal of the text (JSON's form is one).
std::wstring literal(const std::wstring& text) { return fromUtf8(nlohmann::json(toUtf8(text)).dump()); }

// %1$s form name, %2$s form regex, %3$s form index, %4$s field name, %5$s field regex, %6$s field
// index; the marks are those of the page helpers' highlight.
constexpr std::wstring_view SCRIPT = LR"((() => {
  const docs = [];
  const collect = (d) => {
    docs.push(d);
    for (const f of d.querySelectorAll('iframe,frame')) {
      try { if (f.contentDocument) collect(f.contentDocument); } catch (e) {}
    }
  };
  collect(document);
  const forms = [];
  for (const d of docs) forms.push(...d.forms);
  const matches = (text, pattern, regex) => regex ? new RegExp(pattern).test(text || '') : (text || '') === pattern;
  const formName = %s;
  const form = formName !== '' ? forms.find((f) => matches(f.getAttribute('name'), formName, %s)) : forms[%s];
  if (!form) return 'noform';
  const fields = [...form.elements].filter((e) => matches(e.name, %s, %s));
  const field = fields[%s];
  if (!field) return 'nofield';
  field.style.borderStyle = 'dashed';
  field.style.borderColor = 'black';
  field.style.borderWidth = '2px';
  field.style.backgroundColor = '#9DF591';
  field.scrollIntoView({ block: 'nearest' });
  return 'found';
})())";

} // namespace

std::wstring highlightScript(const FormValue& value, const std::wstring& formName, bool formRegex, unsigned formIndex)
{
    return format(std::wstring(SCRIPT), literal(formName), std::wstring(formRegex ? L"true" : L"false"),
        std::to_wstring(formIndex), literal(value.getName()), std::wstring(value.getUseRegex() ? L"true" : L"false"),
        std::to_wstring(value.getIndex() < 0 ? 0 : value.getIndex()));
}

} // namespace ostrel::formfield
