#include "app/browserhost/FormChanges.h"

#include "core/browser/BrowseEvent.h"
#include "core/browser/FormPopulator.h"
#include "core/browser/FormValue.h"
#include "base/Logging.h"

#include <boost/algorithm/string/predicate.hpp>

#include <algorithm>

namespace ostrel {

namespace {

log4cpp::Category& formChangesLog = logCategory("Recording");

// The clicked element is this check box: its change is the click's, not the form's.
bool isCheckBoxOfClickEvent(const BrowseEvent* event, const FormValue& value)
{
    if (!event || event->tag != L"INPUT" || !boost::algorithm::iequals(event->type, L"checkbox"))
        return false;
    return value.getName() == event->name || value.getName() == event->id;
}

std::unique_ptr<FormValue> copyOf(ScriptDocument* document, const FormValue& value)
{
    auto copy = std::make_unique<FormValue>(document, value.getName(), value.getValue(), value.getAutocompleteOff());
    copy->setIndex(value.getIndex());
    copy->setSendEvents(value.getSendEvents());
    copy->setRetainFocus(value.getRetainFocus());
    copy->setUseRegex(value.getUseRegex());
    copy->setMatchVisibleText(value.getMatchVisibleText());
    copy->setPassword(value.isPassword());
    return copy;
}

} // namespace

const FormPopulator* findMatchingForm(const FormStates& current, const FormPopulator& loaded, std::size_t position)
{
    std::vector<const FormPopulator*> matches;
    for (const auto& form : current)
        if (form->isSameForm(&loaded))
            matches.push_back(form.get());
    if (matches.empty())
        return nullptr;
    if (matches.size() > 1 && position < current.size()
        && std::find(matches.begin(), matches.end(), current[position].get()) != matches.end())
        return current[position].get();
    return matches.front();
}

std::vector<ChangedForm> findChangedForms(
    ScriptDocument* document, const FormStates& loaded, const FormStates& current, const BrowseEvent* event)
{
    std::vector<ChangedForm> changed;
    for (std::size_t position = 0; position < loaded.size(); ++position) {
        const FormPopulator* now = findMatchingForm(current, *loaded[position], position);
        if (!now)
            continue;
        const std::vector<FormValue*> before = loaded[position]->getFormValues();
        const std::vector<FormValue*> after = now->getFormValues();
        ChangedForm form;
        std::vector<const FormValue*> autocompleteOff;
        for (std::size_t i = 0; i < std::min(before.size(), after.size()); ++i) {
            const FormValue& value = *after[i];
            if (value.getName() != before[i]->getName())
                logDebug(
                    formChangesLog, L"Field %s not found in original capture.  Treating as modified.", value.getName());
            else if (value.getValue() == before[i]->getValue())
                continue;
            if (isCheckBoxOfClickEvent(event, value)) {
                logDebug(formChangesLog, L"Recorded modified form value %s matches check box in click event:  ignoring",
                    value.getName());
                continue;
            }
            if (!form.populator) {
                form.populator = std::make_unique<FormPopulator>(document);
                form.populator->setFormName(now->getFormName());
                form.populator->setFormIndex(now->getFormIndex());
            }
            if (value.getAutocompleteOff())
                autocompleteOff.push_back(&value);
            else
                form.populator->addItem(copyOf(document, value));
        }
        if (!form.populator)
            continue;
        for (const FormValue* value : autocompleteOff) {
            auto copy = copyOf(document, *value);
            copy->setRetainFocus(true);
            copy->setSendEvents(true);
            form.populator->addItem(std::move(copy));
        }
        form.autocompleteOff = !autocompleteOff.empty();
        changed.push_back(std::move(form));
    }
    return changed;
}

} // namespace ostrel
