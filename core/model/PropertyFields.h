#pragma once
// What each class's property table tells those who know the class only at run time: every
// described property with its default (as getProperty would read it) and, where the item's
// property page shows it as a plain field, how the page lays it out. A class describes its table
// once, beside it (OSTREL_DESCRIBE_FIELDS); pages laid out from a table and the defaults test
// read the descriptions. Descriptions are built on first use, after static initialisation. Safe
// on any thread.

#include "core/model/PropertyTable.h"

#include <array>
#include <functional>
#include <initializer_list>
#include <utility>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel {

// The control a plain page shows for a field.
enum class FieldControl : std::uint8_t {
    None, // not on the page
    Text, // a one-line edit
    Lines, // an edit of several lines, its label above it; it takes the page's spare height
    Script, // JavaScript source in a source editor, placed as Lines
    Number, // a whole number in [minimum, maximum] (edit with arrows)
    WholeNumber, // a one-line edit holding a whole number in [0, maximum], refused otherwise
    Check, // a check box; the label is its text
    Radio, // radio buttons, one per choice, the value their index
    TextChoice, // a drop-down list of the choices, the value the chosen text
};

// How a field shows on a plain page. The texts are literals of the table.
struct FieldLayout {
    std::wstring_view label {};
    FieldControl control = FieldControl::None;
    // The control's id (tests and the window's help find controls by it).
    int controlId = 0;
    std::int32_t minimum = 0;
    std::int32_t maximum = 0;
    // Radio and TextChoice: the choices, separated by '|'.
    std::wstring_view choices {};
    // The field is enabled only while the field named here holds enabledValue (a number, a
    // radio button's value, 1 for a ticked check box, 1 for a text that is not empty).
    std::wstring_view enabledBy {};
    std::int32_t enabledValue = 0;
    // And, where named, only while this second field holds its value too.
    std::wstring_view enabledAlsoBy {};
    std::int32_t enabledAlsoValue = 0;
    // Fields with the same group title share a framed group, in table order.
    std::wstring_view group {};
    // Text: while enabled the text may not be empty after trimming (it is written trimmed);
    // this message refuses an empty one and the page stays open. TextChoice: no choice is
    // refused.
    std::wstring_view refusedEmpty {};
    // Text with refusedEmpty: only a text of no characters at all is refused, and the text is
    // written as typed.
    bool refusedOnlyWhenBlank = false;
    // Text: a button with this id beside the edit chooses a file with this default extension.
    int browseId = 0;
    std::wstring_view fileExtension {};
    // Text: what the empty edit shows in grey.
    std::wstring_view placeholder {};
    // The text beside the control, after it (a unit).
    std::wstring_view suffix {};
    // WholeNumber: arrows with this id beside the edit step the number (as far as 32767).
    int arrowsId = 0;
    // Radio: each button's own control id, in choice order, where the buttons have ids of their
    // own (0: the button is named after controlId and its index).
    std::array<int, 4> choiceIds {};
    // Radio: the buttons one under another rather than side by side.
    bool stacked = false;
    // Radio: the value the first button stands for; the others count on from it.
    std::int32_t firstValue = 0;
    // TextChoice: the value may also be typed.
    bool editable = false;
    // TextChoice: the choices are the document's variables (not the built-in ones), and an empty
    // value shows the first of them.
    bool variableChoices = false;
    // The value is written back only while the control is enabled; a disabled field keeps what
    // the item held.
    bool storedWhileEnabled = false;
    // The control's tool tip: the string-table text of this number, or this text (each radio
    // button gets it).
    unsigned tipString = 0;
    std::wstring_view tip {};
};

struct PropertyField {
    std::wstring name;
    PropertyType type = PropertyType::Custom;
    // The default as getProperty reads it on a new object.
    std::wstring defaultText;
    FieldLayout page;
    // Where the field's layout stands in the list of layouts (FieldOrder::Listed); -1: none.
    int listed = -1;
};

// The order a plain page lays its fields out in: the table's (the archive's) or the order the
// layouts are listed in.
enum class FieldOrder : std::uint8_t { Table, Listed };

// The plain page of a class: its caption and template id; empty caption: no plain page.
struct FieldPage {
    std::wstring_view caption {};
    int templateId = 0;
    // The text at the top of the page; each line a paragraph of its own.
    std::wstring_view intro {};
    FieldOrder order = FieldOrder::Table;
    // The field that has the focus, its text selected, when the page opens.
    std::wstring_view focus {};
    // The sheet may be resized by the user.
    bool resizable = false;
    // An item that does not play where it stands shows every field greyed.
    bool greyedWhenInactive = false;
};

struct ClassFields {
    const RuntimeClass* runtimeClass = nullptr;
    std::wstring itemType;
    FieldPage page;
    // In table order.
    std::vector<PropertyField> fields;

    [[nodiscard]] bool hasPage() const { return !page.caption.empty(); }
};

// A field's layout, by the property's name in the table.
using NamedLayout = std::pair<std::wstring_view, FieldLayout>;

// The default as getProperty reads it from a member holding it.
[[nodiscard]] std::wstring defaultText(PropertyType type, const PropertyDefault& value);

// The fields of a class's table with their defaults, and the layouts of those on its plain page.
template <typename Owner> [[nodiscard]] ClassFields describeTable(const PropertyTable<Owner>& table,
    const RuntimeClass& runtimeClass, FieldPage page = {}, std::initializer_list<NamedLayout> layouts = {})
{
    ClassFields described { &runtimeClass, std::wstring(table.itemType()), page, {} };
    for (const auto& property : table.properties()) {
        if (!property.isProperty())
            continue;
        PropertyField field { std::wstring(property.name), property.type,
            defaultText(property.type, property.defaultValue), {}, -1 };
        int position = 0;
        for (const auto& [name, layout] : layouts) {
            if (name == property.name) {
                field.page = layout;
                field.listed = position;
            }
            ++position;
        }
        described.fields.push_back(std::move(field));
    }
    return described;
}

class PropertyFields {
public:
    // Registers how to describe one class; called during static initialisation.
    static bool describe(std::function<ClassFields()> build);
    // The fields that exactly this class's table describes, or null.
    [[nodiscard]] static std::shared_ptr<const ClassFields> find(const RuntimeClass& runtimeClass);
};

} // namespace ostrel

// In the class's source file, after its table, at namespace scope:
//     OSTREL_DESCRIBE_FIELDS(ThreadItem, FieldPage { ... }, { { L"maxThreads", FieldLayout { ... } } })
// (page and layouts may be left out: the class then has its defaults described and no page).
#define OSTREL_DESCRIBE_FIELDS(Owner, ...)                                                                             \
    namespace {                                                                                                        \
    [[maybe_unused]] const bool s_fieldsDescribed_##Owner = ::ostrel::PropertyFields::describe([] {                    \
        return ::ostrel::describeTable(Owner::propertyTable(), Owner::s_runtimeClass __VA_OPT__(, ) __VA_ARGS__);      \
    });                                                                                                                \
    }
