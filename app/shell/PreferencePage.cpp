/*
 * Keeps named number and text preferences in memory and copies them from and to the settings on
 * request. A page owns its bindings through their common base, so loading and storing need not
 * know the kinds. Access by name goes through one search followed by a cast to the kind asked for.
 */
#include "app/shell/PreferencePage.h"

#include "platform/settings/Settings.h"

namespace ostrel {

using settings::SECTION_SETTINGS;

IntProperty::IntProperty(std::wstring name, int defaultValue)
    : Storable(std::move(name))
    , m_default(defaultValue)
    , m_value(defaultValue)
{
}

void IntProperty::store(settings::Settings& settings) const { settings.setInt(SECTION_SETTINGS, getName(), m_value); }

void IntProperty::load(const settings::Settings& settings)
{
    // The default is passed on every load, so an absent setting also resets a value changed
    // earlier in the page.
    m_value = settings.getInt(SECTION_SETTINGS, getName(), m_default);
}

StringProperty::StringProperty(std::wstring name)
    : Storable(std::move(name))
{
}

void StringProperty::store(settings::Settings& settings) const
{
    settings.setString(SECTION_SETTINGS, getName(), m_value);
}

void StringProperty::load(const settings::Settings& settings)
{
    m_value = settings.getString(SECTION_SETTINGS, getName());
}

PreferencePage::PreferencePage(int dialogId, std::wstring caption)
    : m_dialogId(dialogId)
    , m_caption(std::move(caption))
{
}

PreferencePage::~PreferencePage() = default;

// A binding registered after load() holds its default until the next load().
void PreferencePage::registerInt(std::wstring name, int defaultValue)
{
    m_bindings.push_back(std::make_unique<IntProperty>(std::move(name), defaultValue));
}

void PreferencePage::registerString(std::wstring name)
{
    m_bindings.push_back(std::make_unique<StringProperty>(std::move(name)));
}

// The pointer stays valid when more bindings are registered, because each one is allocated on its
// own and only the vector's owning pointers move.
Storable* PreferencePage::find(std::wstring_view name) const
{
    for (const auto& binding : m_bindings) {
        if (binding->getName() == name)
            return binding.get();
    }
    return nullptr;
}

bool PreferencePage::getString(std::wstring_view name, std::wstring& out) const
{
    // The cast gives null both for a missing name and for a binding of the other kind, so one test
    // covers the two.
    const auto* property = dynamic_cast<const StringProperty*>(find(name));
    if (property == nullptr)
        return false;
    // Reached only on success, so a caller's preset value in out survives a failed lookup.
    out = property->getValue();
    return true;
}

bool PreferencePage::getInt(std::wstring_view name, int& out) const
{
    const auto* property = dynamic_cast<const IntProperty*>(find(name));
    if (property == nullptr)
        return false;
    out = property->getValue();
    return true;
}

bool PreferencePage::setString(std::wstring_view name, std::wstring_view value)
{
    auto* property = dynamic_cast<StringProperty*>(find(name));
    if (property == nullptr)
        return false;
    // The property gets its own copy, so the caller's text need not outlive the call.
    property->setValue(std::wstring(value));
    return true;
}

bool PreferencePage::setInt(std::wstring_view name, int value)
{
    auto* property = dynamic_cast<IntProperty*>(find(name));
    if (property == nullptr)
        return false;
    property->setValue(value);
    return true;
}

void PreferencePage::load(const settings::Settings& settings)
{
    // Overwrites values set since the last store().
    for (const auto& binding : m_bindings)
        binding->load(settings);
}

void PreferencePage::store(settings::Settings& settings) const
{
    for (const auto& binding : m_bindings)
        binding->store(settings);
}

} // namespace ostrel
