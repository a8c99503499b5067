/*
 * Turns a form control of a live page into a stored name and value, and puts a stored value back
 * into a control. Recording runs a page function that answers a seven-entry array, from which
 * fromControlState builds the item. For replay, findInForm picks the control's position in a form,
 * and populateElement runs one injected script and acts on its JSON answer, handing file inputs on
 * to populateFile. Saving goes through the property table, except that the value takes its own
 * route so that exports can mask passwords.
 */
#include "core/browser/FormValue.h"
#include "core/browser/PageCapability.h"
#include "core/browser/FileInputCapability.h"
#include "core/model/PropertyFields.h"

#include "core/browser/Browser.h"
#include "core/model/RegexUtils.h"
#include "core/model/ScriptDocument.h"
#include "core/engine/PlayDocument.h"
#include "core/model/Variable.h"
#include "core/archive/CXArchive.h"
#include "base/GenericException.h"
#include "base/Logging.h"
#include "base/Text.h"

#include <boost/algorithm/string/predicate.hpp>
#include <nlohmann/json.hpp>

#include <filesystem>

namespace ostrel {

// The since() gates in propertyTable refer to this schema number. A new archived field needs
// SCHEMA raised and a gate at the new number, so that files written earlier are still read without
// it.
OSTREL_IMPLEMENT_SERIAL(FormValue, "FormValue", FormValue::SCHEMA | VERSIONABLE_SCHEMA, &ScriptItem::s_runtimeClass)

log4cpp::Category& FormValue::log = logCategory("FormValue");

namespace {

constexpr std::wstring_view EVENTS_FAILED = L"Unable to send focus / key events to form element %s:  COM error 0x%x";

// The page side of populating one control, run as (function)(element, arguments). Events go out
// once each as DOM events, which reach inline handlers and listeners alike. A click on a check box
// or radio button toggles it, so its state is set so that the click leaves the state aimed at.
// Answers {failure: text} when the control cannot take the value, else {eventsFailed: bool}.
constexpr std::wstring_view POPULATE = LR"js((function(element, a) {
  if (!element)
    return { gone: true };
  const keyEvent = type => element.dispatchEvent(new KeyboardEvent(type,
    { bubbles: true, cancelable: true, view: window, key: ' ' }));
  const fireClick = (target, wanted) => {
    const event = new MouseEvent('click', { bubbles: true, cancelable: true, view: window });
    if (target.type === 'checkbox') {
      target.checked = !wanted;
      target.dispatchEvent(event);
      target.checked = wanted;
    } else if (target.type === 'radio' && !wanted) {
      const keep = e => e.preventDefault();
      target.addEventListener('click', keep);
      target.dispatchEvent(event);
      target.removeEventListener('click', keep);
    } else {
      target.dispatchEvent(event);
    }
  };
  let eventsFailed = false;
  if (a.sendEvents) {
    try { element.focus(); keyEvent('keydown'); } catch (e) { eventsFailed = true; }
  }
  const populateGroup = type => {
    const checkbox = type === 'checkbox';
    const clearOthers = !checkbox || a.value === '';
    const uncheck = checkbox && a.value === '';
    const targetPosition = checkbox ? a.index : -1;
    const clickOnChange = checkbox;
    const scope = element.form ? element.form.getElementsByTagName('input') : element.ownerDocument.getElementsByTagName('input');
    let position = 0;
    for (const member of Array.from(scope)) {
      if ((member.name || member.id) !== a.name)
        continue;
      const was = member.checked;
      let aimed = false;
      let clicked = false;
      const positionMatches = targetPosition === -1 || targetPosition === position;
      if (member.value !== a.value && a.value !== 'checked') {
        if (clearOthers && positionMatches)
          member.checked = false;
      } else if (positionMatches) {
        member.checked = !uncheck;
        aimed = !uncheck;
        if (aimed && a.sendEvents) {
          fireClick(member, true);
          clicked = true;
        }
        if (a.value === 'checked')
          break;
      }
      if (clickOnChange && was !== aimed && !clicked)
        fireClick(member, member.checked);
      ++position;
    }
    if (a.sendEvents)
      fireClick(element, element.checked);
  };
  if (element instanceof HTMLInputElement) {
    const type = element.type;
    if (type === 'radio' || type === 'checkbox')
      populateGroup(type);
    else if (type === 'file')
      return { failure: 'file' };
    else
      element.value = a.value;
  } else if (element instanceof HTMLTextAreaElement) {
    element.value = a.value;
  } else if (element instanceof HTMLSelectElement) {
    const options = Array.from(element.options);
    let option = options.find(o => o.value === a.value);
    if (!option && a.matchVisibleText)
      option = options.find(o => o.innerText === a.value);
    if (!option)
      return { failure: 'select' };
    option.selected = true;
  } else {
    return { failure: 'type' };
  }
  if (a.sendEvents) {
    keyEvent('keypress');
    keyEvent('keyup');
    element.dispatchEvent(new Event('input', { bubbles: true, cancelable: false }));
    element.dispatchEvent(new Event('change', { bubbles: true, cancelable: true }));
    if (!a.retainFocus)
      element.blur();
  }
  return { eventsFailed: eventsFailed };
}))js";

constexpr std::wstring_view NO_OPTION
    = L"Cannot set value %s for select element: no element exists with required value.";
constexpr std::wstring_view NOT_RECOGNIZED_ELEMENT = L"Element [%s] is not a recognized element type";
constexpr std::wstring_view FILE_UPLOAD
    = L"File input field [%s] with value [%s] cannot be populated by a script in this browser";
constexpr std::wstring_view FILE_MISSING = L"File input field [%s]: the file %s does not exist or is no regular file";
constexpr std::wstring_view ELEMENT_GONE = L"Form element %s is no longer on the page";

// What recording reads of a control: [kind, name, id, type, value, checked, autocomplete].
constexpr std::wstring_view CONTROL_STATE = LR"js(function() {
  const kind = this instanceof HTMLInputElement ? 'input' : this instanceof HTMLTextAreaElement ? 'textarea'
    : this instanceof HTMLSelectElement ? 'select' : '';
  const text = v => (typeof v === 'string') ? v : '';
  return [kind, text(this.getAttribute('name')), text(this.id), text(this.getAttribute('type')), text(this.value),
    !!this.checked, text(this.getAttribute('autocomplete'))];
})js";

} // namespace

// The order and length of the array this function answers are a contract with fromControlState,
// which reads the entries by position and refuses any size but 7. Change the two together.
const std::wstring_view FormValue::CONTROL_STATE_FUNCTION = CONTROL_STATE;

// A single round trip reads the whole state, so name, type and value belong to the same moment.
// The parse is told not to throw: text that is no JSON gives a discarded value, which
// fromControlState refuses because it is no array.
std::unique_ptr<FormValue> FormValue::fromElement(
    ScriptDocument* document, Browser& browser, const ElementHandle& element, bool ignoreHidden, bool maskNumbers)
{
    const nlohmann::json state = nlohmann::json::parse(browser.require<PageCapability>(BrowserCapability::Elements)
                                                           .callOnElement(element, std::wstring(CONTROL_STATE), "[]"),
        nullptr, false);
    return fromControlState(document, state, ignoreHidden, maskNumbers);
}

// Works on the page's answer alone, without a browser. For example, ["input", "", "news",
// "checkbox", "yes", false, ""] gives the name "news" (the id, as the name is empty), an empty
// value and events switched on.
std::unique_ptr<FormValue> FormValue::fromControlState(
    ScriptDocument* document, const nlohmann::json& state, bool ignoreHidden, bool maskNumbers)
{
    if (!state.is_array() || state.size() != 7)
        return nullptr;
    // The state comes from the page, so no entry is trusted to have its type: anything but a
    // string reads as empty text, and below anything but a boolean reads as not checked.
    const auto text = [&](std::size_t i) {
        return state[i].is_string() ? fromUtf8(state[i].get_ref<const std::string&>()) : std::wstring();
    };
    const std::wstring kind = text(0);
    std::wstring name = text(1).empty() ? text(2) : text(1);
    const std::wstring type = text(3);
    std::wstring value = text(4);
    const bool checked = state[5].is_boolean() && state[5].get<bool>();
    bool sendEvents = true;
    bool autocompleteOff = false;
    if (kind == L"input") {
        logDebug(log, L"Capturing input element %s", name);
        if (type == L"button" || type == L"submit" || (type == L"radio" && !checked)
            || (type == L"hidden" && ignoreHidden))
            return nullptr;
        // An empty value is how an unchecked box is stored. On replay the page script takes an
        // empty value for a check box as the order to uncheck it, so the box's own value must not
        // be kept here.
        if (type == L"checkbox" && !checked)
            value.clear();
        if (type == L"hidden" || type == L"file")
            sendEvents = false;
        if (type == L"text")
            autocompleteOff = boost::algorithm::iequals(text(6), L"off");
    } else if (kind.empty()) {
        // The page function leaves the kind empty for anything but an input, a textarea or a
        // select. The latter two skip the input rules above and keep their value as reported, with
        // events on.
        return nullptr;
    }
    // The page's attribute, as typed: "Password" is a password field too.
    const bool password = kind == L"input" && boost::algorithm::iequals(type, L"password");
    auto formValue = std::make_unique<FormValue>(document, std::move(name), std::move(value), autocompleteOff);
    formValue->m_sendEvents = sendEvents;
    formValue->m_password = password;
    // Runs after construction because it rewrites the stored name: "row12_col3" becomes
    // "row[0-9]+_col[0-9]+". The flag must be set with it, otherwise findInForm would look for
    // that pattern as literal text. A name without digits stays an exact name.
    if (maskNumbers && MiscUtils::checkRegexMatch(formValue->m_name, L"[0-9]+", MiscUtils::RegexCase::Sensitive)) {
        formValue->m_name = MiscUtils::replace(formValue->m_name, L"[0-9]+", L"[0-9]+");
        formValue->m_useRegex = true;
    }
    return formValue;
}

FormValue::FormValue() { propertyTable().declare(); }

FormValue::FormValue(ScriptDocument* document, std::wstring name, std::wstring value, bool autocompleteOff)
    : ScriptItem(document)
    , m_autocompleteOff(autocompleteOff)
    , m_value(std::move(value))
    , m_name(std::move(name))
{
    propertyTable().declare();
}

FormValue::~FormValue() = default;

// The table is a function-local static, built on the first call and shared by all values. Both
// constructors call this, so it exists before the first object is in use.
const PropertyTable<FormValue>& FormValue::propertyTable()
{
    using P = ItemProperty<FormValue>;
    // The value is listed twice on purpose: once as an editable property and once as the archiving
    // step. autocompleteOff is not archived, so it lasts only as long as the object in memory,
    // while password is stored from schema 8 on.
    static const P properties[] = {
        P(L"name", &FormValue::m_name, L""),
        // Archived by serializeValue, which masks a password field's value in exports.
        P(L"value", &FormValue::m_value, L"").notArchived(),
        P::archived(&FormValue::serializeValue),
        P(L"index", &FormValue::m_index, 0).since(FormatGate::Schema, 2),
        P(L"matchVisibleText", &FormValue::m_matchVisibleText, false).since(FormatGate::Schema, 3),
        // Files before schema 4 sent no events: a value read from one keeps not sending them.
        P(L"sendEvents", &FormValue::m_sendEvents, true).since(FormatGate::Schema, 4).olderFilesMean(false),
        P(L"retainFocus", &FormValue::m_retainFocus, false).since(FormatGate::Schema, 6),
        P(L"useRegex", &FormValue::m_useRegex, false).since(FormatGate::Schema, 7),
        P(L"autocompleteOff", &FormValue::m_autocompleteOff, false).notArchived(),
        P(L"password", &FormValue::m_password, false).since(FormatGate::Schema, 8),
    };
    static const PropertyTable<FormValue> table(L"FormValue", properties);
    return table;
}

// The "Form Populator Value" page.
OSTREL_DESCRIBE_FIELDS(FormValue, FieldPage { .caption = L"Form Populator Value", .templateId = 232 },
    {
        { L"name", { .label = L"Name", .control = FieldControl::Text, .controlId = 1115 } },
        { L"value", { .label = L"Value", .control = FieldControl::Text, .controlId = 1116 } },
        { L"index", { .label = L"Index", .control = FieldControl::Number, .controlId = 1426, .maximum = 1000 } },
        { L"matchVisibleText",
            { .label = L"Match Visible Text for Select / Drop Down Fields",
                .control = FieldControl::Check,
                .controlId = 1126 } },
        { L"sendEvents", { .label = L"Send DOM Events ", .control = FieldControl::Check, .controlId = 1452 } },
        { L"retainFocus",
            { .label = L"Retain Focus",
                .control = FieldControl::Check,
                .controlId = 1453,
                .enabledBy = L"sendEvents",
                .enabledValue = 1 } },
        { L"useRegex",
            { .label = L"Match Name as Regular Expression", .control = FieldControl::Check, .controlId = 1485 } },
    })

void FormValue::setName(const std::wstring& name)
{
    m_name = name;
    setModified(getId());
}

void FormValue::setValue(const std::wstring& value)
{
    m_value = value;
    setModified(getId());
}

bool FormValue::linkTo(Variable& variable)
{
    // The link works on m_value itself, so a successful one has already rewritten the value here.
    // Only then is the script marked as changed; a value that did not match leaves it unmodified.
    const bool linked = variable.link(m_value);
    if (linked)
        setModified(getId());
    return linked;
}

std::wstring FormValue::toXml() const
{
    return ScriptItem::toXml() + toXmlElement(L"Name", m_name) + toXmlElement(L"Value", m_value);
}

// Differs from toXml only in the Value element. An element added to one belongs in the other too,
// or reports would lack it.
std::wstring FormValue::toMaskedXml() const
{
    return ScriptItem::toXml() + toXmlElement(L"Name", m_name)
        + toXmlElement(L"Value", shownValue(m_value, m_password));
}

// Masking happens on writing only. Reading takes the stored text as it is, so a value loaded from
// a masked export is the mask and not the password.
void FormValue::serializeValue(CXArchive& archive)
{
    if (archive.isStoring())
        archive.out(L"value", archive.getSecrets() == Secrets::Masked ? shownValue(m_value, m_password) : m_value);
    else
        archive.in(L"value", m_value);
}

void FormValue::serializePayload(CXArchive& archive, unsigned version)
{
    // The base class part comes first, for writing and reading alike, as both directions run
    // through this one method. Moving it behind the table would change the layout of the stored
    // item.
    ScriptItem::serializePayload(archive, version);
    propertyTable().archive(*this, archive, archivedFormat(archive, version, s_runtimeClass));
}

std::wstring FormValue::expand(const std::wstring& text, ExecutionContext* context) const
{
    ScriptDocument* document = getDocument();
    // Variables are resolved by the play document, so an item that belongs to no document gets its
    // text back unexpanded.
    return document ? playDocumentOf(*document).expandVariables(text, context) : text;
}

// The result is a position in controls, not a count of matches. With index 1 and controls named a,
// b, a, the name "a" gives 2. Fewer matches than the index asks for give none.
std::optional<std::size_t> FormValue::findInForm(const std::vector<FormControl>& controls) const
{
    const std::wstring name = expand(m_name, nullptr);
    std::optional<boost::wregex> pattern;
    // Compiled once, before the scan, so an invalid pattern throws even when the form has no
    // controls. The pattern is the name after variable expansion.
    if (m_useRegex)
        pattern = MiscUtils::compileRegex(L"^" + name + L"$");
    const auto matches
        = [&](const std::wstring& text) { return pattern ? boost::regex_search(text, *pattern) : text == name; };
    std::int32_t passed = 0;
    for (std::size_t i = 0; i < controls.size(); ++i) {
        // Name and id are tested together, so a control that matches by both still counts as one
        // match.
        if (!matches(controls[i].name) && !matches(controls[i].id))
            continue;
        // The count is compared before it is raised: index 2 passes over the matches numbered 0
        // and 1 and takes the third. Index 0 takes the first match.
        if (passed++ < m_index)
            continue;
        return i;
    }
    return std::nullopt;
}

// The kind of exception tells the caller what went wrong: GenericException when the control is no
// longer there, PopulationFailure when it is there but refuses the value. Keep the two apart when
// adding a case.
void FormValue::populateElement(
    Browser& browser, const FrameId& frame, const std::wstring& elementExpression, ExecutionContext* context)
{
    const std::wstring name = expand(m_name, context);
    const std::wstring value = expand(m_value, context);
    // The arguments enter the script as a JSON literal, so dump() escapes quotes and backslashes
    // in a name or value and they cannot end the script text early. The JSON library holds strings
    // as UTF-8, hence the conversion there and back. The script uses index for check boxes only; a
    // radio button is picked by its value.
    const nlohmann::json arguments = { { "name", toUtf8(name) }, { "value", toUtf8(value) }, { "index", m_index },
        { "sendEvents", m_sendEvents }, { "retainFocus", m_retainFocus }, { "matchVisibleText", m_matchVisibleText } };
    const nlohmann::json answer = nlohmann::json::parse(
        browser.require<PageCapability>(BrowserCapability::Scripts)
            .evaluate(
                frame, std::wstring(POPULATE) + L"(" + elementExpression + L", " + fromUtf8(arguments.dump()) + L")"),
        nullptr, false);
    // An answer that is no JSON object is treated like the script's own "gone": there is no sign
    // that a control was reached. This test must come first, as the lookups below need an object.
    if (!answer.is_object() || answer.contains("gone"))
        throw GenericException(ELEMENT_GONE, name);
    // Only a warning, because the script goes on to set the value after focus or keydown has
    // failed. The 0 fills the code slot of the message, since the script reports no more than a
    // flag.
    if (answer.value("eventsFailed", false))
        logWarn(log, EVENTS_FAILED, name, 0);
    const std::string failure = answer.value("failure", std::string());
    if (failure == "select")
        throw PopulationFailure(format(NO_OPTION, value));
    if (failure == "type")
        throw PopulationFailure(format(NOT_RECOGNIZED_ELEMENT, name));
    // Browsers do not let page script choose a file, so the script answers "file" without setting
    // anything and the browser's own interface does the work. A success carries no failure text
    // and falls through all three tests.
    if (failure == "file")
        populateFile(browser, frame, elementExpression, name, value);
}

void FormValue::populateFile(Browser& browser, const FrameId& frame, const std::wstring& elementExpression,
    const std::wstring& name, const std::wstring& value)
{
    // The file the script names, relative to the script's folder: never one the page suggests.
    std::vector<std::wstring> files;
    // An empty value skips all path checks and leaves the list empty, which stands for no file
    // chosen.
    if (!value.empty()) {
        std::filesystem::path path(value);
        // With a script stored in /tests/shop, the value "img/a.png" becomes
        // /tests/shop/img/a.png. If the document has no path name, absolute() below completes the
        // path from the process's current directory instead.
        if (path.is_relative())
            if (ScriptDocument* document = getDocument(); document && !document->getPathName().empty())
                path = std::filesystem::path(document->getPathName()).parent_path() / path;
        // The error_code overloads keep file system trouble from surfacing as a standard
        // exception. Whether the path cannot be resolved, is missing or is a folder, the caller
        // sees the same PopulationFailure.
        std::error_code error;
        path = std::filesystem::absolute(path, error);
        if (error || !std::filesystem::is_regular_file(path, error))
            throw PopulationFailure(format(FILE_MISSING, name, path.wstring()));
        files.push_back(path.wstring());
    }
    // The script's answer carries only text, so the expression is evaluated again to get a handle.
    // The page may have changed since, hence the second check that the element exists.
    const std::optional<ElementHandle> element
        = browser.require<PageCapability>(BrowserCapability::Elements).evaluateElement(frame, elementExpression);
    if (!element)
        throw GenericException(ELEMENT_GONE, name);
    // A refusal by the browser becomes a PopulationFailure, so it counts as a value the control
    // did not take. The new message names only field and value; the browser's own reason is kept
    // in the log.
    try {
        browser.require<FileInputCapability>().setInputFiles(*element, files);
    } catch (const GenericException& error) {
        logWarn(log, L"%s", error.getMessage());
        throw PopulationFailure(format(FILE_UPLOAD, name, value));
    }
}

} // namespace ostrel
