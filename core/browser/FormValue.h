#pragma once
// One form field's value as a script holds it: the field's name (or id), the value to put into
// it, which of several like-named fields is meant, and how to populate it (events, focus, regex
// matching). Children of form populators; they fill their field of a live page through a Browser.

#include "core/browser/BrowserHandles.h"
#include "core/model/ScriptItem.h"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace log4cpp {
class Category;
}

namespace ostrel {

class Browser;
class ExecutionContext;

// A form control as a search sees it: its name (the name property) and id.
struct FormControl {
    std::wstring name;
    std::wstring id;
};

class FormValue : public ScriptItem, public Linkable {
    OSTREL_DECLARE_SERIAL(FormValue)
public:
    static constexpr std::uint32_t SCHEMA = 8;

    FormValue();
    FormValue(ScriptDocument* document, std::wstring name, std::wstring value, bool autocompleteOff);
    ~FormValue() override;

    [[nodiscard]] const std::wstring& getName() const { return m_name; }
    void setName(const std::wstring& name);
    [[nodiscard]] const std::wstring& getValue() const { return m_value; }
    void setValue(const std::wstring& value);
    [[nodiscard]] std::int32_t getIndex() const { return m_index; }
    void setIndex(std::int32_t index) { m_index = index; }
    [[nodiscard]] bool getMatchVisibleText() const { return m_matchVisibleText; }
    void setMatchVisibleText(bool match) { m_matchVisibleText = match; }
    [[nodiscard]] bool getSendEvents() const { return m_sendEvents; }
    void setSendEvents(bool send) { m_sendEvents = send; }
    [[nodiscard]] bool getRetainFocus() const { return m_retainFocus; }
    void setRetainFocus(bool retain) { m_retainFocus = retain; }
    [[nodiscard]] bool getUseRegex() const { return m_useRegex; }
    void setUseRegex(bool useRegex) { m_useRegex = useRegex; }
    [[nodiscard]] bool getAutocompleteOff() const { return m_autocompleteOff; }
    void setAutocompleteOff(bool off) { m_autocompleteOff = off; }
    // The value was recorded from a password field: the script keeps it, what people read of the
    // script (reports, exports, logs) shows it masked.
    [[nodiscard]] bool isPassword() const { return m_password; }
    void setPassword(bool password) { m_password = password; }

    // The value a form control of a live page holds, as recording keeps it: null for buttons,
    // an unchecked radio button, a hidden field when ignoreHidden, and elements that are no form
    // controls; a password field's value is marked as one. The name is the control's name, else its id; with
    // maskNumbers every run of digits in it becomes [0-9]+ (and useRegex is set), so that row12 matches any row on
    // replay. Blocks (one round trip); throws "element is gone".
    [[nodiscard]] static std::unique_ptr<FormValue> fromElement(ScriptDocument* document, Browser& browser,
        const ElementHandle& element, bool ignoreHidden, bool maskNumbers = false);
    // The same from a control's state as the page reports it (CONTROL_STATE_FUNCTION called with
    // the control as `this`); null for anything else.
    [[nodiscard]] static std::unique_ptr<FormValue> fromControlState(
        ScriptDocument* document, const nlohmann::json& state, bool ignoreHidden, bool maskNumbers = false);
    // JavaScript function text: [kind, name, id, type, value, checked, autocomplete] of `this`.
    static const std::wstring_view CONTROL_STATE_FUNCTION;

    // Position among the controls of the one this value names: the index-th (counted from 0)
    // whose name, else id, equals the expanded name (or, with useRegex, matches it as a whole).
    // Throws GenericException for a name that is no valid regular expression.
    [[nodiscard]] std::optional<std::size_t> findInForm(const std::vector<FormControl>& controls) const;
    // Puts the value into the control the expression yields in the frame, as a user would: focus,
    // key events, the value (check boxes and radio buttons through their group, lists through
    // their options), change event, loss of focus; a file input the file the value names. Throws
    // PopulationFailure with the reason when the control cannot take the value (a file that does
    // not exist); GenericException when the page cannot be reached.
    void populateElement(
        Browser& browser, const FrameId& frame, const std::wstring& elementExpression, ExecutionContext* context);

    // A value equal to the variable's becomes a reference to it.
    bool linkTo(Variable& variable) override;
    // The item's XML, then Name and Value.
    [[nodiscard]] std::wstring toXml() const override;
    // The same with a password field's value masked.
    [[nodiscard]] std::wstring toMaskedXml() const override;

    [[nodiscard]] static const PropertyTable<FormValue>& propertyTable();

    static log4cpp::Category& log;

protected:
    void serializePayload(CXArchive& archive, unsigned version) override;

private:
    // The value as stored: masked for a password field's when the archive is an export.
    void serializeValue(CXArchive& archive);
    [[nodiscard]] std::wstring expand(const std::wstring& text, ExecutionContext* context) const;
    // A file input takes the file the value names (relative to the script's folder), or none.
    void populateFile(Browser& browser, const FrameId& frame, const std::wstring& elementExpression,
        const std::wstring& name, const std::wstring& value);

    bool m_autocompleteOff = false;
    bool m_password = false;
    bool m_useRegex = false;
    bool m_retainFocus = false;
    bool m_sendEvents = true;
    bool m_matchVisibleText = false;
    std::int32_t m_index = 0;
    std::wstring m_value;
    std::wstring m_name;
};

} // namespace ostrel
