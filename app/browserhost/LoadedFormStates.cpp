#include "app/browserhost/LoadedFormStates.h"

#include "core/browser/FormPopulator.h"
#include "core/browser/FormValue.h"
#include "base/GenericException.h"
#include "base/Logging.h"

namespace ostrel {

namespace {
log4cpp::Category& loadedFormStatesLog = logCategory("LoadedFormStates");
} // namespace

LoadedFormStates::LoadedFormStates() = default;
LoadedFormStates::~LoadedFormStates() = default;

void LoadedFormStates::capture(ScriptDocument* document, Browser& browser)
{
    m_states.erase(&browser);
    m_atEvent.erase(&browser); // an event on the page before this one is past
    try {
        m_states[&browser] = captureFormStates(document, browser);
    } catch (const GenericException& error) {
        logWarn(loadedFormStatesLog, L"Unable to capture form state: %s", error.getMessage());
    }
}

void LoadedFormStates::store(const Browser* browser, FormStates states)
{
    m_atEvent.erase(browser);
    m_states[browser] = std::move(states);
}

void LoadedFormStates::storeAtEvent(const Browser* browser, FormStates states)
{
    m_atEvent[browser] = std::move(states);
}

const FormStates* LoadedFormStates::find(const Browser* browser) const
{
    const auto found = m_states.find(browser);
    return found == m_states.end() ? nullptr : &found->second;
}

std::vector<std::wstring> LoadedFormStates::passwordFields(const Browser* browser) const
{
    std::vector<std::wstring> names;
    if (const FormStates* states = find(browser))
        for (const auto& form : *states)
            for (const FormValue* value : form->getFormValues())
                if (value->isPassword())
                    names.push_back(value->getName());
    return names;
}

void LoadedFormStates::captureAtEvent(ScriptDocument* document, Browser& browser)
{
    m_atEvent.erase(&browser);
    try {
        m_atEvent[&browser] = captureFormStates(document, browser);
    } catch (const GenericException& error) {
        logWarn(loadedFormStatesLog, L"Unable to capture form state: %s", error.getMessage());
    }
}

std::optional<FormStates> LoadedFormStates::takeAtEvent(const Browser* browser)
{
    const auto found = m_atEvent.find(browser);
    if (found == m_atEvent.end())
        return std::nullopt;
    std::optional<FormStates> states(std::move(found->second));
    m_atEvent.erase(found);
    return states;
}

void LoadedFormStates::forget(const Browser* browser)
{
    m_states.erase(browser);
    m_atEvent.erase(browser);
}

} // namespace ostrel
