#pragma once
// The property page of an item whose page has no behaviour beyond its fields: laid out from the
// item's property table (PropertyFields) with a label, a control of the field's kind, the range
// the control accepts and the fields that enable it. It reads the item's properties by name when
// first shown and writes them back on Apply and OK only, so that Cancel leaves the item as it
// was. GUI thread only.

#include "core/model/PropertyFields.h"
#include "ui/toolkit/CBasePropertyPage.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

class QAbstractButton;
class QWidget;

namespace ostrel {

class ScriptItem;
struct RuntimeClass;

class TablePropertyPage : public CBasePropertyPage {
    Q_OBJECT
public:
    // `item` must outlive the page; `fields` describe the page (ClassFields::hasPage()).
    TablePropertyPage(ScriptItem& item, std::shared_ptr<const ClassFields> fields, QWidget* parent = nullptr);
    ~TablePropertyPage() override;

    // The control name of a radio button: the field's control id and the choice's index.
    [[nodiscard]] static QString radioName(int controlId, int index);
    // The class whose table lays the page out.
    [[nodiscard]] const RuntimeClass& describedClass() const { return *m_fields->runtimeClass; }

protected:
    bool onInitDialog() override;
    bool onKillActive() override;
    bool onApply() override;

private:
    // One field's control(s): an edit, spin box, check box or combo box, or radio buttons.
    struct Control {
        const PropertyField* field = nullptr;
        QWidget* widget = nullptr;
        std::vector<QAbstractButton*> radios;
        QWidget* label = nullptr;
        // Beside the control, enabled with it: a browse button, arrows, the unit.
        std::vector<QWidget*> companions;
        // As the enable rules last set it.
        bool enabled = true;
    };

    [[nodiscard]] Control makeControl(const PropertyField& field, QWidget* parent);
    // The control in a row with what stands beside it, or the control alone.
    [[nodiscard]] QWidget* withCompanions(Control& control, QWidget* parent);
    void addBrowseButton(Control& control, QWidget& row);
    void addArrows(Control& control, QWidget& row);
    void show(const Control& control, const std::wstring& value);
    // Nothing for radio buttons none of which is checked, and for a whole number that is none.
    [[nodiscard]] std::optional<std::wstring> valueOf(const Control& control) const;
    void addTips();
    [[nodiscard]] const Control* find(std::wstring_view name) const;
    // Whether the named field holds the value (no such field: it does).
    [[nodiscard]] bool holds(std::wstring_view name, std::int32_t value) const;
    void updateEnabled();
    // Shows the message of the first field the page cannot take and focuses it; false then.
    [[nodiscard]] bool acceptable();

    ScriptItem& m_item;
    std::shared_ptr<const ClassFields> m_fields;
    std::vector<Control> m_controls;
};

} // namespace ostrel
