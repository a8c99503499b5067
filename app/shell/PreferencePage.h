#pragma once
// One group of preferences as the preference sheet shows it: named values bound to settings in
// the section "Settings", each kept in the page while the program runs. The page answers
// questions by name from the values it holds; only load() and store() touch the settings file.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel::settings {
class Settings;
}

namespace ostrel {

enum class PreferenceKind { Int, String };

// A value bound to one setting of the section "Settings", under the preference's name.
class Storable {
public:
    explicit Storable(std::wstring name)
        : m_name(std::move(name))
    {
    }
    Storable(const Storable&) = delete;
    Storable& operator=(const Storable&) = delete;
    virtual ~Storable() = default;

    // Writes the held value to the settings.
    virtual void store(settings::Settings& settings) const = 0;
    // Replaces the held value with the stored one, or with the binding's default when absent.
    virtual void load(const settings::Settings& settings) = 0;
    [[nodiscard]] virtual PreferenceKind getKind() const = 0;
    [[nodiscard]] const std::wstring& getName() const { return m_name; }

private:
    std::wstring m_name;
};

class IntProperty final : public Storable {
public:
    IntProperty(std::wstring name, int defaultValue);
    void store(settings::Settings& settings) const override;
    void load(const settings::Settings& settings) override;
    [[nodiscard]] PreferenceKind getKind() const override { return PreferenceKind::Int; }
    [[nodiscard]] int getDefault() const { return m_default; }
    [[nodiscard]] int getValue() const { return m_value; }
    void setValue(int value) { m_value = value; }

private:
    int m_default;
    int m_value;
};

// A text preference; its default is always the empty text.
class StringProperty final : public Storable {
public:
    explicit StringProperty(std::wstring name);
    void store(settings::Settings& settings) const override;
    void load(const settings::Settings& settings) override;
    [[nodiscard]] PreferenceKind getKind() const override { return PreferenceKind::String; }
    [[nodiscard]] const std::wstring& getValue() const { return m_value; }
    void setValue(std::wstring value) { m_value = std::move(value); }

private:
    std::wstring m_value;
};

class PreferencePage {
public:
    PreferencePage(int dialogId, std::wstring caption);
    PreferencePage(const PreferencePage&) = delete;
    PreferencePage& operator=(const PreferencePage&) = delete;
    virtual ~PreferencePage();

    // Appends a binding; its value starts at the default. Lookups take the first binding of a
    // name, so registering a name twice leaves the second unreachable.
    void registerInt(std::wstring name, int defaultValue);
    void registerString(std::wstring name);

    // The first binding named exactly `name` (case-sensitive) answers when it is of the asked
    // kind: the getters fill `out` from the held value, the setters change only the held value.
    // False when there is no such binding or it is of the other kind.
    [[nodiscard]] bool getString(std::wstring_view name, std::wstring& out) const;
    [[nodiscard]] bool getInt(std::wstring_view name, int& out) const;
    bool setString(std::wstring_view name, std::wstring_view value);
    bool setInt(std::wstring_view name, int value);

    // Every binding in registration order.
    void load(const settings::Settings& settings);
    void store(settings::Settings& settings) const;

    [[nodiscard]] int getDialogId() const { return m_dialogId; }
    [[nodiscard]] const std::wstring& getCaption() const { return m_caption; }
    [[nodiscard]] const std::vector<std::unique_ptr<Storable>>& getBindings() const { return m_bindings; }

private:
    [[nodiscard]] Storable* find(std::wstring_view name) const;

    int m_dialogId;
    std::wstring m_caption;
    std::vector<std::unique_ptr<Storable>> m_bindings;
};

} // namespace ostrel
