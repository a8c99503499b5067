#include "app/tree/FormFieldHighlight.h"

#include "app/tree/PageMarkScripts.h"
#include "base/Text.h"
#include "core/browser/FormValue.h"

#include <nlohmann/json.hpp>

namespace ostrel::formfield {

namespace {

// A JavaScript string literal of the text (JSON's form is one).
std::wstring literal(const std::wstring& text) { return fromUtf8(nlohmann::json(toUtf8(text)).dump()); }

// The documents' statements, then: form name, form regex, form index, field name, field regex,
// field index, then the mark of `field`.
constexpr std::wstring_view SCRIPT = LR"((() => {
  %s
  const forms = [];
  for (const d of docs) forms.push(...d.forms);
  const matches = (text, pattern, regex) => regex ? new RegExp(pattern).test(text || '') : (text || '') === pattern;
  const formName = %s;
  const form = formName !== '' ? forms.find((f) => matches(f.getAttribute('name'), formName, %s)) : forms[%s];
  if (!form) return 'noform';
  const fields = [...form.elements].filter((e) => matches(e.name, %s, %s));
  const field = fields[%s];
  if (!field) return 'nofield';
  %s
  return 'found';
})())";

} // namespace

std::wstring highlightScript(const FormValue& value, const std::wstring& formName, bool formRegex, unsigned formIndex)
{
    return format(SCRIPT, pagemark::documentsPrelude(), literal(formName), std::wstring(formRegex ? L"true" : L"false"),
        std::to_wstring(formIndex), literal(value.getName()), std::wstring(value.getUseRegex() ? L"true" : L"false"),
        std::to_wstring(value.getIndex() < 0 ? 0 : value.getIndex()), pagemark::markStatements(L"field"));
}

} // namespace ostrel::formfield
