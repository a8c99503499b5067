/*
 * Plays one form step: execute either fills the anonymous fields, or has findForm turn the stored
 * name or index into a FormLocation and then populates or clears one control for each FormValue
 * child. Controls are addressed by script expressions: a collection expression is read as JSON
 * rows, a row is chosen in C++, and its position indexes the same expression again. A missing form
 * or control ends in a warning, not an exception. After a submission execute returns false and
 * onNavigationComplete finishes the item.
 */
#include "core/browser/FormPopulator.h"
#include "core/browser/PageCapability.h"
#include "core/model/PropertyFields.h"

#include "core/browser/Browser.h"
#include "core/browser/FormSearch.h"
#include "core/browser/FormValue.h"
#include "core/archive/CXArchive.h"
#include "core/model/ScriptDocument.h"
#include "core/model/ScriptIterator.h"
#include "base/GenericException.h"
#include "base/Logging.h"
#include "base/Text.h"

#include <boost/algorithm/string/predicate.hpp>
#include <nlohmann/json.hpp>

#include <algorithm>

namespace ostrel {

OSTREL_IMPLEMENT_SERIAL(
    FormPopulator, "FormPopulator", FormPopulator::SCHEMA | VERSIONABLE_SCHEMA, &Playable::s_runtimeClass)

log4cpp::Category& FormPopulator::log = logCategory("FormPopulator");

// isAnonymous compares the stored name with this text exactly and before variables are expanded,
// so a variable whose value is this text still goes through the search by name.
const wchar_t* const FormPopulator::ANONYMOUS = L"<Anonymous>";

namespace {

constexpr std::wstring_view NO_FORM_BROWSER = L"No target browser could be found";
constexpr std::wstring_view NO_FORM = L"No form found to populate for form populator";
constexpr std::wstring_view BAD_INDEX = L"Unable to convert value %s into valid integer for form index";
constexpr std::wstring_view BAD_REGEX = L"Error parsing regex '%s': %s";
constexpr std::wstring_view NOT_SUPPORTED = L"FormPopulator element is not supported outside of GUI browser";
constexpr std::wstring_view NO_DOCUMENT = L"Unable to query IHTMLDocument2 from browser: form may not be populated";
constexpr std::wstring_view SETTING = L"Setting value %s=%s on form [%s]";
constexpr std::wstring_view NOT_ON_FORM
    = L"Cannot populate element [%s] on form name [%s]: element was not found on form";
constexpr std::wstring_view HIDDEN = L"Ignoring field %s because it is a hidden field";
constexpr std::wstring_view POPULATE_FAILED = L"Unable to populate element on form %s: %s";
constexpr std::wstring_view CLEARING = L"Cearing element %s on form [%s]";
constexpr std::wstring_view CLEAR_NOT_ON_FORM
    = L"Cannot clear element [%s] on form [%s]: element was not found on form";
constexpr std::wstring_view NOT_RECOGNIZED
    = L"Cannot populate element [%s] on form name [%s]: not a recognized element type";
constexpr std::wstring_view ANONYMOUS_MISSING = L"Unable to locate element %s to populate in anonymous form";
constexpr std::wstring_view ANONYMOUS_FOUND = L"Located anonymous form element %s in document";
constexpr std::wstring_view ANONYMOUS_FAILED = L"Unable to populate element on anonymous form: %s";

// Both collections are used twice, inside CONTROL_ROWS to list the controls and with [n] appended
// to reach one of them, so they must stay indexable expressions.
constexpr std::wstring_view FORM_CONTROLS = L"document.forms[%d].querySelectorAll('input,select,textarea')";
constexpr std::wstring_view ANONYMOUS_CONTROLS
    = L"Array.from(document.querySelectorAll('input,select,textarea')).filter(e => !e.form)";
// controlRows blanks any row that does not have exactly these four columns, so a column added here
// needs the check there changed too.
constexpr std::wstring_view CONTROL_ROWS
    = L"Array.from(%s).map(e => [e.name || '', e.id || '', e.type || '', e.tagName])";

// Clearing one control: check boxes unchecked, a radio button's whole group unchecked, buttons
// untouched, other inputs and text areas emptied, lists back to their first option.
constexpr std::wstring_view CLEAR = LR"js((function(element) {
  if (element instanceof HTMLInputElement) {
    if (element.type === 'checkbox')
      element.checked = false;
    else if (element.type === 'radio')
      Array.from(element.form ? element.form.elements : [element]).forEach(e => {
        if (e.type === 'radio' && e.name === element.name) e.checked = false; });
    else if (element.type !== 'button' && element.type !== 'submit')
      element.value = '';
    return true;
  }
  if (element instanceof HTMLTextAreaElement) { element.value = ''; return true; }
  if (element instanceof HTMLSelectElement) { element.selectedIndex = 0; return true; }
  return false;
}))js";

struct ControlRow {
    FormControl control;
    std::wstring type;
};

// Gives one entry for each row of the reply, in the reply's order, because callers use an entry's
// position as the control's index in the page.
std::vector<ControlRow> controlRows(Browser& browser, const FrameId& frame, const std::wstring& collection)
{
    std::vector<ControlRow> rows;
    // With exceptions switched off, text that is not JSON parses to a discarded value. That fails
    // the array test, so callers simply see no controls.
    const nlohmann::json list = nlohmann::json::parse(
        browser.require<PageCapability>(BrowserCapability::Scripts).evaluate(frame, format(CONTROL_ROWS, collection)),
        nullptr, false);
    if (!list.is_array())
        return rows;
    for (const nlohmann::json& row : list) {
        ControlRow control;
        if (row.is_array() && row.size() == 4) {
            const auto text = [&](std::size_t i) {
                return row[i].is_string() ? fromUtf8(row[i].get_ref<const std::string&>()) : std::wstring();
            };
            control = { { text(0), text(1) }, text(2) };
        }
        // A malformed row is still added, as an empty entry. Leaving it out would shift the later
        // ones: with row 1 of three dropped, the control at index 2 would be addressed as [1].
        rows.push_back(std::move(control));
    }
    return rows;
}

std::vector<FormControl> controlsOf(const std::vector<ControlRow>& rows)
{
    std::vector<FormControl> controls;
    for (const ControlRow& row : rows)
        controls.push_back(row.control);
    return controls;
}

} // namespace

FormPopulator::FormPopulator() { propertyTable().declare(); }

FormPopulator::FormPopulator(ScriptDocument* document)
    : Playable(document)
{
    propertyTable().declare();
}

FormPopulator::~FormPopulator() = default;

const PropertyTable<FormPopulator>& FormPopulator::propertyTable()
{
    using P = ItemProperty<FormPopulator>;
    // formIndex is kept out of the plain archiving because its stored type depends on the schema;
    // serializeFormIndex is registered to do it instead. The since marks give the schema from
    // which a property is archived.
    static const P properties[] = {
        P(L"formName", &FormPopulator::m_formName, L"").xml(L"FormName", XmlWrite::Always, 0),
        P(L"submit", &FormPopulator::m_submit, false),
        P(L"formIndex", &FormPopulator::m_formIndex, L"0").notArchived().xml(L"FormIndex", XmlWrite::Always, 1),
        P::archived(&FormPopulator::serializeFormIndex),
        P(L"actionType", &FormPopulator::m_actionType, ACTION_POPULATE).since(FormatGate::Schema, 4),
        P(L"ignoreHiddenFields", &FormPopulator::m_ignoreHiddenFields, true).since(FormatGate::Schema, 5),
        P(L"useRegex", &FormPopulator::m_useRegex, false).since(FormatGate::Schema, 7),
    };
    static const PropertyTable<FormPopulator> table(L"FormPopulator", properties);
    return table;
}

OSTREL_DESCRIBE_FIELDS(FormPopulator)

void FormPopulator::serializeFormIndex(CXArchive& archive, const ArchivedFormat& archived)
{
    // Schema 6 and later keep the index as text, which can hold a variable. Schemas 3 to 5 keep a
    // 32-bit number, and older archives hold none, so loading one gives index 0.
    if (archived.schema >= 6) {
        io(archive, L"formIndex");
    } else if (archived.schema >= 3) {
        std::int32_t index = 0;
        if (archive.isStoring()) {
            // wcstol reads a leading number only: "12" is stored as 12, while text that does not
            // start with a number, such as a variable, is stored as 0.
            index = static_cast<std::int32_t>(std::wcstol(m_formIndex.c_str(), nullptr, 10));
            archive.out(L"formIndex", index);
        } else {
            archive.in(L"formIndex", index);
            m_formIndex = std::to_wstring(index);
        }
    } else if (archive.isLoading()) {
        m_formIndex = L"0";
    }
}

std::wstring FormPopulator::toXml() const
{
    return Playable::toXml() + propertyTable().toXml(*this) + toXmlElement(L"Submit", m_submit ? 1L : 0L);
}

void FormPopulator::serializePayload(CXArchive& archive, unsigned version)
{
    Playable::serializePayload(archive, version);
    propertyTable().archive(*this, archive, archivedFormat(archive, version, s_runtimeClass));
}

// The pointers are borrowed from the sub items and must not be kept beyond them. Children of other
// types are passed over, so positions here can differ from those among the sub items.
std::vector<FormValue*> FormPopulator::getFormValues() const
{
    std::vector<FormValue*> values;
    for (const auto& child : getSubItems())
        if (auto* value = dynamic_cast<FormValue*>(child.get()))
            values.push_back(value);
    return values;
}

FormValue* FormPopulator::findFormValue(const std::wstring& name) const
{
    // Names are compared as stored, without expanding variables, and the first of several equal
    // ones wins.
    for (FormValue* value : getFormValues())
        if (value->getName() == name)
            return value;
    return nullptr;
}

bool FormPopulator::isSameForm(const FormPopulator* other) const
{
    if (!other)
        return false;
    // Only the other populator's name decides which test applies. If it has one, the names must be
    // equal and nothing further is looked at; if it has none, this populator's own name plays no
    // part.
    if (!other->m_formName.empty())
        return m_formName == other->m_formName;
    // Equal indexes settle the matter, but different ones only lead on to the value names.
    if (m_formIndex == other->m_formIndex)
        return true;
    const auto mine = getFormValues();
    const auto theirs = other->getFormValues();
    if (mine.empty() || theirs.empty())
        return mine.empty() && theirs.empty();
    // With two values here and five there, count is min(3, 2, 5) = 2, so the first two names must
    // agree in order. Neither list is empty at this point, so at least one pair is compared.
    const std::size_t count = std::min<std::size_t>({ 3, mine.size(), theirs.size() });
    for (std::size_t i = 0; i < count; ++i)
        if (mine[i]->getName() != theirs[i]->getName())
            return false;
    return true;
}

// Settles the index, then the kind of search, then runs it. A bad index still lets the search go
// on, while a bad expression, a browser without a page or a failed read gives none.
std::optional<FormLocation> FormPopulator::findForm(Browser& browser)
{
    ScriptDocument* document = getDocument();
    const auto expand = [&](const std::wstring& text) { return document ? document->expandVariables(text) : text; };
    const std::wstring indexText = expand(m_formIndex);
    std::int32_t index = 0;
    try {
        std::size_t used = 0;
        const unsigned long value = std::stoul(indexText, &used, 10);
        // stoul alone is too lenient: it stops quietly at the first character that is no digit and
        // wraps negative numbers. "12x" gives used = 2 against a size of 3 and is refused, as is
        // "-1". The upper limit keeps the cast to int32_t lossless. Empty text makes stoul itself
        // throw, which ends in the same handler.
        if (used != indexText.size() || indexText.starts_with(L"-") || value > INT32_MAX)
            throw std::invalid_argument("form index");
        index = static_cast<std::int32_t>(value);
    } catch (const std::exception&) {
        // index is still 0 here, so a search by position goes on with the first form.
        warning(BAD_INDEX, indexText);
    }
    const std::wstring name = expand(m_formName);
    std::optional<FormSearch> search;
    try {
        // A name that is not empty takes precedence over the index. The expression is compiled
        // here, so a bad one is reported before the page is touched.
        search = name.empty() ? FormSearch::byIndex(index) : FormSearch::byName(name, m_useRegex);
    } catch (const GenericException& error) {
        warning(BAD_REGEX, name, error.getMessage());
        return std::nullopt;
    }
    try {
        if (PageCapability* page = browser.as<PageCapability>(); !page || !page->getTopFrame()) {
            warning(NOT_SUPPORTED);
            return std::nullopt;
        }
        return search->find(browser);
    } catch (const GenericException& error) {
        logError(log, L"%s", error.getMessage());
        warning(NO_DOCUMENT);
    }
    return std::nullopt;
}

bool FormPopulator::execute()
{
    Browser* browser = getTargetBrowser();
    if (!browser)
        throw GenericException(std::wstring(NO_FORM_BROWSER));
    if (isAnonymous()) {
        populateAnonymous(*browser);
        return true;
    }
    const std::optional<FormLocation> form = findForm(*browser);
    if (!form) {
        warning(NO_FORM);
        return true;
    }
    // Each value is handled on its own, so one whose control is not found does not stop the rest.
    for (FormValue* value : getFormValues()) {
        if (m_actionType == ACTION_POPULATE)
            populateValue(*browser, *form, *value);
        else if (m_actionType == ACTION_CLEAR)
            clearValue(*browser, *form, *value);
    }
    if (!m_submit)
        return true;
    // The submission loads a page: a new browse begins with it and ends the item.
    browser->resetState();
    // The state is reset before the script runs, so that the reset cannot fall into the load the
    // submission starts. The position counts within one frame's document.forms, so the script has
    // to run in that same frame.
    browser->require<PageCapability>(BrowserCapability::Scripts)
        .executeScript(format(L"document.forms[%d].submit()", form->position), form->frame);
    return false;
}

void FormPopulator::onNavigationComplete(std::shared_ptr<PlayedBrowse> context)
{
    finishAfterNavigation(std::move(context));
}

void FormPopulator::populateValue(Browser& browser, const FormLocation& form, FormValue& value)
{
    logDebug(log, SETTING, value.getName(), shownValue(value.getValue(), value.isPassword()), form.name);
    const std::wstring collection = format(FORM_CONTROLS, form.position);
    // The controls are read afresh for each value, so changes that page scripts made after an
    // earlier value are seen.
    const auto rows = controlRows(browser, form.frame, collection);
    std::optional<std::size_t> found;
    try {
        found = value.findInForm(controlsOf(rows));
    } catch (const GenericException& error) {
        warning(BAD_REGEX, value.getName(), error.getMessage());
        return;
    }
    if (!found) {
        warning(NOT_ON_FORM, value.getName(), form.name);
        return;
    }
    // found is a position in the list from controlsOf, which matches rows one for one, so it also
    // gives the type that findInForm is not passed.
    const ControlRow& row = rows[*found];
    if (m_ignoreHiddenFields && boost::algorithm::iequals(row.type, L"hidden")) {
        logDebug(log, HIDDEN, value.getName());
        return;
    }
    try {
        // The string that produced the rows is indexed again: found = 2 addresses the third
        // control of that list. Another selector here could reach a different control.
        value.populateElement(browser, form.frame, collection + format(L"[%d]", *found), getCurrentContext());
    } catch (const PopulationFailure& failure) {
        warning(POPULATE_FAILED, form.name, failure.getMessage());
    }
}

void FormPopulator::clearValue(Browser& browser, const FormLocation& form, FormValue& value)
{
    ScriptDocument* document = getDocument();
    const std::wstring name = document ? document->expandVariables(value.getName()) : value.getName();
    logDebug(log, CLEARING, name, form.name);
    const std::wstring collection = format(FORM_CONTROLS, form.position);
    const auto rows = controlRows(browser, form.frame, collection);
    std::optional<std::size_t> found;
    std::int32_t passed = 0;
    // passed counts the controls whose name or id matches, and the && keeps it from advancing on
    // the others. With value index 1 and controls a, b, a, the first a compares 0, b is not
    // counted and the second a compares 1, so found is 2.
    for (std::size_t i = 0; i < rows.size() && !found; ++i)
        if ((rows[i].control.name == name || rows[i].control.id == name) && passed++ == value.getIndex())
            found = i;
    if (!found) {
        warning(CLEAR_NOT_ON_FORM, name, form.name);
        return;
    }
    // CLEAR is a function expression in parentheses, so appending the control in parentheses calls
    // it at once. An index that no longer exists passes undefined, which gives false and so the
    // warning below.
    const std::string cleared
        = browser.require<PageCapability>(BrowserCapability::Scripts)
              .evaluate(form.frame, std::wstring(CLEAR) + L"(" + collection + format(L"[%d]", *found) + L")");
    if (cleared != "true")
        warning(NOT_RECOGNIZED, name, form.name);
}

void FormPopulator::populateAnonymous(Browser& browser)
{
    if (PageCapability* page = browser.as<PageCapability>(); !page || !page->getTopFrame()) {
        warning(NOT_SUPPORTED);
        return;
    }
    const FrameTree frames = browser.require<PageCapability>(BrowserCapability::Elements).getFrames();
    for (FormValue* value : getFormValues()) {
        ScriptDocument* document = getDocument();
        const std::wstring name = document ? document->expandVariables(value->getName()) : value->getName();
        std::optional<std::pair<FrameId, std::size_t>> found;
        for (const FrameInfo& frame : frames) {
            const auto rows = controlRows(browser, frame.id, std::wstring(ANONYMOUS_CONTROLS));
            for (std::size_t i = 0; i < rows.size() && !found; ++i) {
                const FormControl& control = rows[i].control;
                // The empty checks matter when the name expands to nothing: without them the first
                // control lacking a name or an id would match.
                if ((!control.name.empty() && control.name == name) || (!control.id.empty() && control.id == name))
                    found = std::pair { frame.id, i };
            }
            // The inner loop stops by itself once found is set; this ends the walk over the
            // frames, so the earliest matching frame wins.
            if (found)
                break;
        }
        if (!found) {
            warning(ANONYMOUS_MISSING, name);
            continue;
        }
        logInfo(log, ANONYMOUS_FOUND, name);
        try {
            value->populateElement(browser, found->first,
                std::wstring(ANONYMOUS_CONTROLS) + format(L"[%d]", found->second), getCurrentContext());
        } catch (const PopulationFailure& failure) {
            warning(ANONYMOUS_FAILED, failure.getMessage());
        }
    }
}

} // namespace ostrel
