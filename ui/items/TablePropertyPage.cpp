/*
 * Builds a property page from a table of field descriptions and moves values between its controls
 * and an item's named properties. Initialisation turns the fields that have a control into Control
 * records in m_controls and fills them from the item. From then on those records are the shared
 * state: the enable rules read what the controls show, so edits not yet applied already switch
 * other fields on and off. Applying checks the whole page first and only then writes the
 * properties.
 */
#include "ui/items/TablePropertyPage.h"

#include "base/Text.h"
#include "core/engine/Playable.h"
#include "core/model/MessagePresenter.h"
#include "core/model/MiscUtils.h"
#include "core/model/ScriptItem.h"
#include "ui/items/ItemPageFields.h"
#include "ui/toolkit/PageFields.h"
#include "ui/toolkit/CScintillaWnd.h"
#include "ui/toolkit/CToolTipCtrlEx.h"
#include "ui/toolkit/QtText.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <map>

namespace ostrel {

namespace {

// The position in this list is the choice's index everywhere else: "a|b|c" gives a = 0, b = 1, c =
// 2, and reordering the text changes which stored number or enable rule a choice stands for.
QStringList choicesOf(const FieldLayout& layout) { return toQString(layout.choices).split(QLatin1Char('|')); }

// The control id of a radio button: its own, or the field's.
int choiceId(const FieldLayout& layout, int index)
{
    // The size test comes first because a field may offer more choices than choiceIds has places;
    // such a choice, like one whose id is 0, falls back to the field's id.
    return index < static_cast<int>(layout.choiceIds.size()) && layout.choiceIds[static_cast<std::size_t>(index)] != 0
        ? layout.choiceIds[static_cast<std::size_t>(index)]
        : layout.controlId;
}

// The fields on the page, in the order the page lays them out.
std::vector<const PropertyField*> pageFields(const ClassFields& fields)
{
    // The pointers refer into `fields`, so the table must stay alive and unchanged for as long as
    // they, and the Control records made from them, are used.
    std::vector<const PropertyField*> shown;
    for (const PropertyField& field : fields.fields)
        if (field.page.control != FieldControl::None)
            shown.push_back(&field);
    // The sort is stable so that fields with equal `listed` numbers keep their table order; with
    // the numbers 2, 1, 2 the second field comes first and the other two follow in the order they
    // had.
    if (fields.page.order == FieldOrder::Listed)
        std::stable_sort(shown.begin(), shown.end(),
            [](const PropertyField* a, const PropertyField* b) { return a->listed < b->listed; });
    return shown;
}

// The arrows of a whole number reach what an up-down control reaches.
constexpr int MAX_ARROWS = 32767;

// The whole number in the edit, if it is one the field accepts.
std::optional<unsigned> wholeNumber(const QLineEdit& edit, const FieldLayout& layout)
{
    // Blanks around the number are ignored, but an empty edit, a sign of minus or other text
    // leaves `ok` false. With a maximum of 100, " 007 " gives 7 and "101" gives nothing. The cast
    // below relies on a maximum of zero or more, since a negative one would turn into a huge
    // bound.
    bool ok = false;
    const unsigned number = edit.text().trimmed().toUInt(&ok);
    if (!ok || number > static_cast<unsigned>(layout.maximum))
        return std::nullopt;
    return number;
}

} // namespace

// `fields` must not be null. The base class is initialised first and still reads `fields`; the
// pointer is moved into the member only afterwards, so the body has to go through m_fields.
// Controls are not made here but in onInitDialog.
TablePropertyPage::TablePropertyPage(ScriptItem& item, std::shared_ptr<const ClassFields> fields, QWidget* parent)
    : CBasePropertyPage(fields->page.templateId, toQString(fields->page.caption), parent)
    , m_item(item)
    , m_fields(std::move(fields))
{
    setResizableSheet(m_fields->page.resizable);
}

TablePropertyPage::~TablePropertyPage() = default;

QString TablePropertyPage::radioName(int controlId, int index)
{
    // Appending the index keeps the names of buttons that share one control id apart: index 2 adds
    // "_2" to the name of the id.
    return idcName(controlId) + QStringLiteral("_%1").arg(index);
}

// Makes the bare control and connects its signals; the value, label and companions are added by
// the caller. The handlers capture widgets or the page, not the Control, because the record is
// later moved into m_controls. For the kind None the returned widget is null.
TablePropertyPage::Control TablePropertyPage::makeControl(const PropertyField& field, QWidget* parent)
{
    const FieldLayout& layout = field.page;
    Control control;
    control.field = &field;
    switch (layout.control) {
    case FieldControl::Text: {
        auto* edit = named(new QLineEdit(parent), layout.controlId);
        edit->setPlaceholderText(toQString(layout.placeholder));
        // textEdited fires for typing only, so filling the edit from the item does not mark the
        // page as modified. Code that calls setText on the user's behalf must call setModified
        // itself. textChanged fires for both, which keeps the enable rules current either way.
        connect(edit, &QLineEdit::textEdited, this, [this] { setModified(); });
        connect(edit, &QLineEdit::textChanged, this, [this] { updateEnabled(); });
        control.widget = edit;
        break;
    }
    case FieldControl::Lines: {
        auto* edit = named(new QPlainTextEdit(parent), layout.controlId);
        // This signal also fires when the text is set by code, so showing the stored value marks
        // the page as modified; onInitDialog clears that mark at its end.
        connect(edit, &QPlainTextEdit::textChanged, this, [this] {
            updateEnabled();
            setModified();
        });
        control.widget = edit;
        break;
    }
    case FieldControl::Script: {
        auto* editor = named(new CScintillaWnd(CScintillaWnd::Language::JavaScript, parent), layout.controlId);
        connect(editor, &CScintillaWnd::textChanged, this, [this] {
            updateEnabled();
            setModified();
        });
        control.widget = editor;
        break;
    }
    case FieldControl::WholeNumber: {
        auto* edit = named(new QLineEdit(parent), layout.controlId);
        connect(edit, &QLineEdit::textEdited, this, [this] { setModified(); });
        connect(edit, &QLineEdit::textChanged, this, [this] { updateEnabled(); });
        control.widget = edit;
        break;
    }
    case FieldControl::Number: {
        auto* box = named(new QSpinBox(parent), layout.controlId);
        // The range is set before any value is shown, because the box clamps values to the range
        // it has at that moment and starts out with 0 to 99.
        box->setRange(layout.minimum, layout.maximum);
        connect(box, &QSpinBox::valueChanged, this, [this] {
            updateEnabled();
            setModified();
        });
        control.widget = box;
        break;
    }
    case FieldControl::Check: {
        auto* box = named(new QCheckBox(toQString(layout.label), parent), layout.controlId);
        // `clicked` answers the user and not setChecked, so showing the stored value does not
        // count as a change.
        connect(box, &QCheckBox::clicked, this, guarded(layout.controlId, [this] {
            updateEnabled();
            setModified();
        }));
        control.widget = box;
        break;
    }
    case FieldControl::TextChoice: {
        auto* combo = named(new QComboBox(parent), layout.controlId);
        if (layout.variableChoices)
            fillVariableNames(*combo, m_item.getDocument());
        else
            combo->addItems(choicesOf(layout));
        // `activated` fires only for a choice made by the user, so selecting the stored entry from
        // code leaves the page unmodified.
        connect(combo, &QComboBox::activated, this, [this] {
            updateEnabled();
            setModified();
        });
        if (layout.editable) {
            combo->setEditable(true);
            connect(combo, &QComboBox::editTextChanged, this, [this] { setModified(); });
        }
        control.widget = combo;
        break;
    }
    case FieldControl::Radio: {
        // Buttons with ids of their own leave the field's id to none of the page's widgets.
        auto* row = new QWidget(parent);
        // Only the first id is tested to decide between the two naming schemes: with 0 there, the
        // row carries the field's id and the buttons are told apart by index.
        if (layout.choiceIds[0] == 0)
            row->setObjectName(idcName(layout.controlId));
        // The cast gives both branches of the conditional one common pointer type, without which
        // it would not compile.
        QBoxLayout* rowLayout = layout.stacked ? static_cast<QBoxLayout*>(new QVBoxLayout(row)) : new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        // The group is exclusive by default, so checking one button unchecks the others. Its ids
        // are the choice indexes, matching the order of control.radios.
        auto* group = new QButtonGroup(row);
        const QStringList choices = choicesOf(layout);
        for (int i = 0; i < choices.size(); ++i) {
            auto* button = new QRadioButton(choices[i], row);
            const int id = choiceId(layout, i);
            const bool ownId
                = i < static_cast<int>(layout.choiceIds.size()) && layout.choiceIds[static_cast<std::size_t>(i)] != 0;
            button->setObjectName(ownId ? idcName(id) : radioName(layout.controlId, i));
            group->addButton(button, i);
            rowLayout->addWidget(button);
            control.radios.push_back(button);
            connect(button, &QRadioButton::clicked, this, guarded(id, [this] {
                updateEnabled();
                setModified();
            }));
        }
        // In a horizontal row the stretch takes the spare width, so the buttons stay together at
        // the left.
        if (!layout.stacked)
            rowLayout->addStretch(1);
        control.widget = row;
        break;
    }
    case FieldControl::None:
        break;
    }
    return control;
}

// Gives back the widget to put into the layout, which may be a new row, while control.widget stays
// the control itself. Values, focus and label buddies therefore go on using control.widget. The
// order of the steps is the order on the page: control, browse button, arrows, suffix.
QWidget* TablePropertyPage::withCompanions(Control& control, QWidget* parent)
{
    const FieldLayout& layout = control.field->page;
    if (layout.browseId == 0 && layout.arrowsId == 0 && layout.suffix.empty())
        return control.widget;
    auto* row = new QWidget(parent);
    auto* rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    control.widget->setParent(row);
    rowLayout->addWidget(control.widget, 1);
    if (layout.browseId != 0)
        addBrowseButton(control, *row);
    if (layout.arrowsId != 0)
        addArrows(control, *row);
    if (!layout.suffix.empty()) {
        auto* suffix = new QLabel(toQString(layout.suffix), row);
        rowLayout->addWidget(suffix);
        control.companions.push_back(suffix);
    }
    return row;
}

// The control must be a QLineEdit, so a browse id belongs to a field of kind Text or WholeNumber;
// the cast is not checked.
void TablePropertyPage::addBrowseButton(Control& control, QWidget& row)
{
    const FieldLayout& layout = control.field->page;
    auto* browse = named(new QPushButton(QStringLiteral("Browse..."), &row), layout.browseId);
    row.layout()->addWidget(browse);
    auto* text = static_cast<QLineEdit*>(control.widget);
    const QString extension = toQString(layout.fileExtension);
    // The edit's pointer is captured by value because `control` refers to a record that is moved
    // after this call. The edit is a child widget of the page, as the button is.
    connect(browse, &QPushButton::clicked, this, guarded(layout.browseId, [this, text, extension] {
        QFileDialog dialog(this, QString(), text->text());
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        // AnyFile lets the user name a file that does not exist yet.
        dialog.setFileMode(QFileDialog::AnyFile);
        // The suffix is handed over without its leading dot: ".txt" becomes "txt", and "txt" stays
        // as it is.
        dialog.setDefaultSuffix(extension.mid(extension.startsWith(QLatin1Char('.')) ? 1 : 0));
        dialog.selectFile(text->text());
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return;
        // setText does not raise textEdited, so the page has to be marked as modified by hand.
        text->setText(dialog.selectedFiles().constFirst());
        setModified();
    }));
    control.companions.push_back(browse);
}

// As with the browse button, the control must be a QLineEdit.
void TablePropertyPage::addArrows(Control& control, QWidget& row)
{
    // The arrows step the number in the edit; the edit is what is read.
    const FieldLayout& layout = control.field->page;
    auto* arrows = named(new QSpinBox(&row), layout.arrowsId);
    // The edit may accept more than the arrows reach: with a maximum of 65535 the arrows stop at
    // 32767 and larger numbers have to be typed; with a maximum of 100 both end at 100.
    arrows->setRange(0, std::min(layout.maximum, MAX_ARROWS));
    row.layout()->addWidget(arrows);
    auto* text = static_cast<QLineEdit*>(control.widget);
    // Setting the text runs the edit's textChanged handler, so fields that depend on this number
    // are enabled or disabled at each step too.
    connect(arrows, &QSpinBox::valueChanged, this, [this, text](int value) {
        text->setText(QString::number(value));
        setModified();
    });
    control.companions.push_back(arrows);
}

// Builds the page in one pass over the fields: choose or start a form, make the control, add its
// companions and label, show the stored value, record it. Tips, enable rules and focus come after
// the loop because they work on the complete m_controls.
bool TablePropertyPage::onInitDialog()
{
    auto* layout = new QVBoxLayout(this);
    if (!m_fields->page.intro.empty()) {
        for (const QString& paragraph : toQString(m_fields->page.intro).split(QLatin1Char('\n'))) {
            auto* intro = new QLabel(paragraph, this);
            intro->setWordWrap(true);
            layout->addWidget(intro);
        }
    }
    const bool listed = m_fields->page.order == FieldOrder::Listed;
    // Table order: groups in the order of their first field, the fields without a group in one
    // form of their own. Listed order: a form or group for each run of fields sharing a group.
    std::map<std::wstring_view, QFormLayout*> forms;
    QFormLayout* current = nullptr;
    bool stretched = false;
    std::wstring_view currentGroup;
    for (const PropertyField* shownField : pageFields(*m_fields)) {
        const PropertyField& field = *shownField;
        // `form` is a reference, so assigning to it updates `current` or the group's map entry,
        // and the next field of that run or group finds the form again.
        QFormLayout*& form = listed ? current : forms[field.page.group];
        // A changed group ends the run in listed order. Fields in groups A, A, B, A thus give
        // three boxes, the last a second A, where table order gives two.
        if (listed && (current == nullptr || currentGroup != field.page.group)) {
            form = nullptr;
            currentGroup = field.page.group;
        }
        QWidget* owner = this;
        const bool tall = field.page.control == FieldControl::Lines || field.page.control == FieldControl::Script;
        // An edit with many lines and no group goes straight into the page's layout, where it can
        // be given the spare height; inside a group it is a row of the group's form.
        const bool ownRows = tall && field.page.group.empty();
        if (!form && !ownRows) {
            if (field.page.group.empty()) {
                form = new QFormLayout();
                layout->addLayout(form);
            } else {
                auto* box = new QGroupBox(toQString(field.page.group), this);
                form = new QFormLayout(box);
                layout->addWidget(box);
            }
        }
        // A form inside a group box reports the box as its parent widget, and the controls must be
        // children of that box. A form added to the page's own layout reports the page.
        if (form && form->parentWidget() && form->parentWidget() != this)
            owner = form->parentWidget();
        Control control = makeControl(field, owner);
        if (!control.widget)
            continue;
        QWidget* shown = withCompanions(control, owner);
        if (tall) {
            // The label above the edit, the edit as high as the page allows; the fields after
            // it start a form of their own.
            auto* label = field.page.label.empty() ? nullptr : new QLabel(toQString(field.page.label), owner);
            if (label) {
                // The buddy is the control and not the row around it, so that a mnemonic in the
                // label moves the focus to something that can take input.
                label->setBuddy(control.widget);
                control.label = label;
            }
            if (ownRows) {
                if (label)
                    layout->addWidget(label);
                layout->addWidget(shown, 1);
                stretched = true;
                // Without this reset, later ungrouped fields would join the form above the edit
                // instead of starting one below it.
                form = nullptr;
            } else {
                if (label)
                    form->addRow(label);
                form->addRow(shown);
            }
        } else if (field.page.control == FieldControl::Check || field.page.label.empty()) {
            // A check box already carries its label as its own text, so it takes the full row like
            // a control without a label.
            form->addRow(shown);
        } else {
            auto* label = new QLabel(toQString(field.page.label), owner);
            label->setBuddy(control.widget);
            control.label = label;
            form->addRow(label, shown);
        }
        // The value is shown before the record joins m_controls. Signals raised here may run
        // updateEnabled over the earlier records only, where a field not yet recorded counts as
        // holding its value; the call after the loop settles the final state.
        show(control, m_item.getProperty(field.name));
        m_controls.push_back(std::move(control));
    }
    // The stretch pushes the fields to the top. It is left out when an ungrouped edit with many
    // lines already takes the spare height.
    if (!stretched)
        layout->addStretch(1);
    addTips();
    updateEnabled();
    // This must come after every value has been shown, since some controls report a value set by
    // code as a change.
    setModified(false);
    // If the table names no field of this page, the focus is left alone.
    if (const Control* focused = find(m_fields->page.focus)) {
        focused->widget->setFocus();
        if (auto* edit = qobject_cast<QLineEdit*>(focused->widget))
            edit->selectAll();
    }
    return true;
}

void TablePropertyPage::addTips()
{
    for (const Control& control : m_controls) {
        const FieldLayout& layout = control.field->page;
        if (layout.tipString != 0)
            static_cast<void>(getToolTips().addWindowTool(layout.controlId, layout.tipString));
        if (layout.tip.empty())
            continue;
        const QString tip = CToolTipCtrlEx::tipText(std::wstring(layout.tip));
        // The tip of a radio field goes to its buttons rather than to the row that holds them.
        if (control.radios.empty())
            control.widget->setToolTip(tip);
        for (QAbstractButton* radio : control.radios)
            radio->setToolTip(tip);
    }
}

// Fills a control from the property's text; valueOf is the way back, and the two must agree on the
// text form of each kind.
void TablePropertyPage::show(const Control& control, const std::wstring& value)
{
    const QString text = QString::fromStdWString(value);
    switch (control.field->page.control) {
    case FieldControl::Text:
    case FieldControl::WholeNumber:
        static_cast<QLineEdit*>(control.widget)->setText(text);
        for (QWidget* companion : control.companions)
            if (auto* arrows = qobject_cast<QSpinBox*>(companion)) {
                // Without the blocker the arrows' handler would write its own number into the
                // edit: a stored 40000 would become 32767, the most the arrows can show. Text that
                // is no number counts as 0 for the arrows and stays as it is in the edit.
                const QSignalBlocker quiet(arrows);
                arrows->setValue(std::min(text.toInt(), arrows->maximum()));
            }
        break;
    case FieldControl::Lines:
        static_cast<QPlainTextEdit*>(control.widget)->setPlainText(text);
        break;
    case FieldControl::Script:
        static_cast<CScintillaWnd*>(control.widget)->setText(value);
        break;
    case FieldControl::Number: {
        // The blocker keeps the box's change handler from running while it is filled. The box
        // clamps what it gets: a stored 500 appears as 100 in a range of 0 to 100, and 100 is then
        // the value read back.
        const QSignalBlocker quiet(control.widget);
        static_cast<QSpinBox*>(control.widget)->setValue(text.toInt());
        break;
    }
    case FieldControl::Check:
        // A number ticks the box with 1.
        static_cast<QCheckBox*>(control.widget)
            ->setChecked(text == QLatin1String("true") || (control.field->type != PropertyType::Bool && text == u'1'));
        break;
    case FieldControl::TextChoice: {
        auto* combo = static_cast<QComboBox*>(control.widget);
        if (control.field->page.editable) {
            combo->setCurrentText(text);
            break;
        }
        if (text.isEmpty() && control.field->page.variableChoices) {
            // An index of -1 selects nothing, which is all an empty list allows.
            combo->setCurrentIndex(combo->count() > 0 ? 0 : -1);
            break;
        }
        // A value the list does not offer (an older file's, a variable since removed) is kept, and
        // shown as it is.
        if (combo->findText(text) < 0)
            combo->addItem(text);
        // findText compares exactly and with case here, so a stored "Abc" beside an offered "abc"
        // is added as an entry of its own and not taken for the other.
        combo->setCurrentIndex(combo->findText(text));
        break;
    }
    case FieldControl::Radio: {
        // A bool chooses between two buttons: false the first, true the second.
        const int index = text == QLatin1String("true") ? 1
            : text == QLatin1String("false")            ? 0
                                                        : text.toInt() - control.field->page.firstValue;
        // With a firstValue of 3, a stored "5" checks the button with index 2. A number outside
        // the buttons matches none and leaves all of them unchecked, which valueOf reports as no
        // value.
        for (std::size_t i = 0; i < control.radios.size(); ++i)
            control.radios[i]->setChecked(static_cast<int>(i) == index);
        break;
    }
    case FieldControl::None:
        break;
    }
}

// An empty result means that there is nothing to store, which differs from an empty text, a value
// like others. Callers must keep the two apart.
std::optional<std::wstring> TablePropertyPage::valueOf(const Control& control) const
{
    switch (control.field->page.control) {
    case FieldControl::Text:
        return static_cast<QLineEdit*>(control.widget)->text().toStdWString();
    case FieldControl::Lines:
        return static_cast<QPlainTextEdit*>(control.widget)->toPlainText().toStdWString();
    case FieldControl::Script:
        return static_cast<CScintillaWnd*>(control.widget)->getText();
    case FieldControl::WholeNumber: {
        const std::optional<unsigned> number
            = wholeNumber(*static_cast<QLineEdit*>(control.widget), control.field->page);
        if (!number)
            return std::nullopt;
        // The number is written anew from its value, so " 007 " is stored as "7".
        return std::to_wstring(*number);
    }
    case FieldControl::Number:
        return std::to_wstring(static_cast<QSpinBox*>(control.widget)->value());
    case FieldControl::Check: {
        const bool ticked = static_cast<QCheckBox*>(control.widget)->isChecked();
        // Fields that are not of type Bool store a tick as a number, the same form show accepts
        // for them.
        if (control.field->type != PropertyType::Bool)
            return ticked ? L"1" : L"0";
        return ticked ? L"true" : L"false";
    }
    case FieldControl::TextChoice:
        return static_cast<QComboBox*>(control.widget)->currentText().toStdWString();
    case FieldControl::Radio: {
        int chosen = -1;
        for (std::size_t i = 0; i < control.radios.size(); ++i)
            if (control.radios[i]->isChecked())
                chosen = static_cast<int>(i);
        // A stored value the buttons cannot show (none checked) is no value of the page's.
        if (chosen < 0)
            return std::nullopt;
        if (control.field->type == PropertyType::Bool)
            return chosen == 1 ? L"true" : L"false";
        // Reverses the subtraction in show: index 2 with a firstValue of 3 gives "5" again.
        return std::to_wstring(control.field->page.firstValue + chosen);
    }
    case FieldControl::None:
        break;
    }
    return {};
}

const TablePropertyPage::Control* TablePropertyPage::find(std::wstring_view name) const
{
    for (const Control& control : m_controls)
        if (control.field->name == name)
            return &control;
    return nullptr;
}

// Compares the value a control shows now, not the stored property, with the number a rule asks
// for. An empty name means no condition. Whether the controlling field is itself enabled plays no
// part.
bool TablePropertyPage::holds(std::wstring_view name, std::int32_t value) const
{
    if (name.empty())
        return true;
    const Control* by = find(name);
    if (!by)
        return true;
    int number = 0;
    switch (by->field->page.control) {
    case FieldControl::Text:
    case FieldControl::Lines:
    case FieldControl::Script:
        // A text enables while it is not empty.
        number = valueOf(*by).value_or(std::wstring()).empty() ? 0 : 1;
        break;
    case FieldControl::TextChoice:
        // A list of texts enables by the position of the chosen text.
        number = static_cast<QComboBox*>(by->widget)->currentIndex();
        break;
    default: {
        // No checked button, or a whole number that is not acceptable, counts as -1, so a rule
        // that asks for 0 does not hold by accident. Radio buttons count by their stored value:
        // with a firstValue of 3 the first one satisfies a rule that asks for 3.
        const std::wstring shown = valueOf(*by).value_or(L"-1");
        number = shown == L"true" ? 1 : shown == L"false" ? 0 : QString::fromStdWString(shown).toInt();
        break;
    }
    }
    return number == value;
}

// Runs after changes that can affect a rule and goes over all records, since one field may control
// several others.
void TablePropertyPage::updateEnabled()
{
    // An item recorded where it does not play is shown, not set.
    auto* playable = dynamic_cast<Playable*>(&m_item);
    const bool greyed = m_fields->page.greyedWhenInactive && playable && !playable->isActive();
    for (Control& control : m_controls) {
        const FieldLayout& layout = control.field->page;
        // The second condition is looked at only together with the first: a field with
        // enabledAlsoBy alone is skipped here, so a single condition belongs in enabledBy.
        if (layout.enabledBy.empty() && !greyed)
            continue;
        const bool enabled = !greyed && holds(layout.enabledBy, layout.enabledValue)
            && holds(layout.enabledAlsoBy, layout.enabledAlsoValue);
        // The outcome is kept in the record because onApply consults it for fields that are stored
        // only while enabled.
        control.enabled = enabled;
        control.widget->setEnabled(enabled);
        if (control.label)
            control.label->setEnabled(enabled);
        for (QWidget* companion : control.companions)
            companion->setEnabled(enabled);
    }
}

bool TablePropertyPage::acceptable()
{
    for (const Control& control : m_controls) {
        const FieldLayout& layout = control.field->page;
        // A whole number is written whether or not its field is enabled.
        if (layout.control == FieldControl::WholeNumber && !valueOf(control)) {
            MiscUtils::showMessage(
                format(NUMBER_RANGE_TEXT, layout.maximum), MessageStyle::OK | MessageStyle::ICON_WARNING);
            control.widget->setFocus();
            return false;
        }
        // A disabled field may stay empty, because the user could not fill it in.
        if (layout.refusedEmpty.empty() || !control.widget->isEnabled())
            continue;
        const QString text = QString::fromStdWString(valueOf(control).value_or(std::wstring()));
        // With refusedOnlyWhenBlank set only a text of no characters is refused, and three spaces
        // pass; without it three spaces are refused as well.
        if (layout.refusedOnlyWhenBlank ? text.isEmpty() : text.trimmed().isEmpty()) {
            MiscUtils::showMessage(std::wstring(layout.refusedEmpty), MessageStyle::OK | MessageStyle::ICON_WARNING);
            control.widget->setFocus();
            return false;
        }
    }
    return true;
}

// The same check as on applying, so a value that cannot be taken is reported while its page is
// still the one shown.
bool TablePropertyPage::onKillActive() { return acceptable(); }

bool TablePropertyPage::onApply()
{
    // Applied from another page of the sheet, this one was never left.
    if (!acceptable())
        return false;
    for (const Control& control : m_controls) {
        std::optional<std::wstring> value = valueOf(control);
        // Radio buttons with none checked leave the stored value alone. A disabled field is still
        // written unless storedWhileEnabled is set for it.
        if (!value || (control.field->page.storedWhileEnabled && !control.enabled))
            continue;
        // Where surrounding blanks do not count as content they are not stored either: "  a " is
        // written as "a". Fields without a refusal message keep their blanks.
        if (!control.field->page.refusedEmpty.empty() && !control.field->page.refusedOnlyWhenBlank
            && control.field->page.control == FieldControl::Text)
            value = QString::fromStdWString(*value).trimmed().toStdWString();
        static_cast<void>(m_item.setProperty(control.field->name, *value));
    }
    // The base class gets its turn only after the properties have been written.
    return CBasePropertyPage::onApply();
}

} // namespace ostrel
