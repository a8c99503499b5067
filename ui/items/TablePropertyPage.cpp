#include "ui/items/TablePropertyPage.h"

#include "core/model/MessagePresenter.h"
#include "core/model/MiscUtils.h"
#include "core/model/ScriptItem.h"
#include "ui/items/ItemPageFields.h"
#include "ui/toolkit/PageFields.h"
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
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <map>

namespace ostrel {

namespace {

QStringList choicesOf(const FieldLayout& layout) { return toQString(layout.choices).split(QLatin1Char('|')); }

// The control id of a radio button: its own, or the field's.
int choiceId(const FieldLayout& layout, int index)
{
    return index < static_cast<int>(layout.choiceIds.size()) && layout.choiceIds[static_cast<std::size_t>(index)] != 0
        ? layout.choiceIds[static_cast<std::size_t>(index)]
        : layout.controlId;
}

// The fields on the page, in the order the page lays them out.
std::vector<const PropertyField*> pageFields(const ClassFields& fields)
{
    std::vector<const PropertyField*> shown;
    for (const PropertyField& field : fields.fields)
        if (field.page.control != FieldControl::None)
            shown.push_back(&field);
    if (fields.page.order == FieldOrder::Listed)
        std::stable_sort(shown.begin(), shown.end(),
            [](const PropertyField* a, const PropertyField* b) { return a->listed < b->listed; });
    return shown;
}

} // namespace

TablePropertyPage::TablePropertyPage(ScriptItem& item, std::shared_ptr<const ClassFields> fields, QWidget* parent)
    : CBasePropertyPage(fields->page.templateId, toQString(fields->page.caption), parent)
    , m_item(item)
    , m_fields(std::move(fields))
{
}

TablePropertyPage::~TablePropertyPage() = default;

QString TablePropertyPage::radioName(int controlId, int index)
{
    return idcName(controlId) + QStringLiteral("_%1").arg(index);
}

TablePropertyPage::Control TablePropertyPage::makeControl(const PropertyField& field, QWidget* parent)
{
    const FieldLayout& layout = field.page;
    Control control;
    control.field = &field;
    switch (layout.control) {
    case FieldControl::Text: {
        auto* edit = named(new QLineEdit(parent), layout.controlId);
        edit->setPlaceholderText(toQString(layout.placeholder));
        connect(edit, &QLineEdit::textEdited, this, [this] { setModified(); });
        control.widget = edit;
        break;
    }
    case FieldControl::Number: {
        auto* box = named(new QSpinBox(parent), layout.controlId);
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
        connect(combo, &QComboBox::activated, this, [this] {
            updateEnabled();
            setModified();
        });
        control.widget = combo;
        break;
    }
    case FieldControl::Radio: {
        // Buttons with ids of their own leave the field's id to none of the page's widgets.
        auto* row = new QWidget(parent);
        if (layout.choiceIds[0] == 0)
            row->setObjectName(idcName(layout.controlId));
        QBoxLayout* rowLayout = layout.stacked ? static_cast<QBoxLayout*>(new QVBoxLayout(row)) : new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 0, 0, 0);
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

QWidget* TablePropertyPage::withBrowseButton(Control& control, QWidget* parent)
{
    QWidget* edit = control.widget;
    const FieldLayout& layout = control.field->page;
    auto* row = new QWidget(parent);
    auto* rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    edit->setParent(row);
    rowLayout->addWidget(edit, 1);
    auto* browse = named(new QPushButton(QStringLiteral("Browse..."), row), layout.browseId);
    rowLayout->addWidget(browse);
    auto* text = static_cast<QLineEdit*>(edit);
    const QString extension = toQString(layout.fileExtension);
    connect(browse, &QPushButton::clicked, this, guarded(layout.browseId, [this, text, extension] {
        QFileDialog dialog(this, QString(), text->text());
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setDefaultSuffix(extension.mid(extension.startsWith(QLatin1Char('.')) ? 1 : 0));
        dialog.selectFile(text->text());
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return;
        text->setText(dialog.selectedFiles().constFirst());
        setModified();
    }));
    control.button = browse;
    return row;
}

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
    std::wstring_view currentGroup;
    for (const PropertyField* shownField : pageFields(*m_fields)) {
        const PropertyField& field = *shownField;
        QFormLayout*& form = listed ? current : forms[field.page.group];
        if (listed && (current == nullptr || currentGroup != field.page.group)) {
            form = nullptr;
            currentGroup = field.page.group;
        }
        QWidget* owner = this;
        if (!form) {
            if (field.page.group.empty()) {
                form = new QFormLayout();
                layout->addLayout(form);
            } else {
                auto* box = new QGroupBox(toQString(field.page.group), this);
                form = new QFormLayout(box);
                layout->addWidget(box);
            }
        }
        if (form->parentWidget() && form->parentWidget() != this)
            owner = form->parentWidget();
        Control control = makeControl(field, owner);
        if (!control.widget)
            continue;
        QWidget* shown = field.page.browseId != 0 ? withBrowseButton(control, owner) : control.widget;
        if (field.page.control == FieldControl::Check || field.page.label.empty()) {
            form->addRow(shown);
        } else {
            auto* label = new QLabel(toQString(field.page.label), owner);
            label->setBuddy(control.widget);
            control.label = label;
            form->addRow(label, shown);
        }
        show(control, m_item.getProperty(field.name));
        m_controls.push_back(std::move(control));
    }
    layout->addStretch(1);
    addTips();
    updateEnabled();
    setModified(false);
    if (const Control* focused = find(m_fields->page.focus)) {
        focused->widget->setFocus();
        if (auto* edit = qobject_cast<QLineEdit*>(focused->widget))
            edit->selectAll();
    }
    return true;
}

void TablePropertyPage::addTips()
{
    for (const Control& control : m_controls)
        if (control.field->page.tipString != 0)
            static_cast<void>(
                getToolTips().addWindowTool(control.field->page.controlId, control.field->page.tipString));
}

void TablePropertyPage::show(const Control& control, const std::wstring& value)
{
    const QString text = QString::fromStdWString(value);
    switch (control.field->page.control) {
    case FieldControl::Text:
        static_cast<QLineEdit*>(control.widget)->setText(text);
        break;
    case FieldControl::Number: {
        const QSignalBlocker quiet(control.widget);
        static_cast<QSpinBox*>(control.widget)->setValue(text.toInt());
        break;
    }
    case FieldControl::Check:
        static_cast<QCheckBox*>(control.widget)->setChecked(text == QLatin1String("true"));
        break;
    case FieldControl::TextChoice: {
        auto* combo = static_cast<QComboBox*>(control.widget);
        if (text.isEmpty() && control.field->page.variableChoices) {
            combo->setCurrentIndex(combo->count() > 0 ? 0 : -1);
            break;
        }
        // A value the list does not offer (an older file's, a variable since removed) is kept, and
        // shown as it is.
        if (combo->findText(text) < 0)
            combo->addItem(text);
        combo->setCurrentIndex(combo->findText(text));
        break;
    }
    case FieldControl::Radio: {
        // A bool chooses between two buttons: false the first, true the second.
        const int index = text == QLatin1String("true") ? 1 : text == QLatin1String("false") ? 0 : text.toInt();
        for (std::size_t i = 0; i < control.radios.size(); ++i)
            control.radios[i]->setChecked(static_cast<int>(i) == index);
        break;
    }
    case FieldControl::None:
        break;
    }
}

std::optional<std::wstring> TablePropertyPage::valueOf(const Control& control) const
{
    switch (control.field->page.control) {
    case FieldControl::Text:
        return static_cast<QLineEdit*>(control.widget)->text().toStdWString();
    case FieldControl::Number:
        return std::to_wstring(static_cast<QSpinBox*>(control.widget)->value());
    case FieldControl::Check:
        return static_cast<QCheckBox*>(control.widget)->isChecked() ? L"true" : L"false";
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
        return std::to_wstring(chosen);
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

void TablePropertyPage::updateEnabled()
{
    for (Control& control : m_controls) {
        const FieldLayout& layout = control.field->page;
        if (layout.enabledBy.empty())
            continue;
        const Control* by = find(layout.enabledBy);
        if (!by)
            continue;
        const std::wstring value = valueOf(*by).value_or(L"-1");
        int number = value == L"true" ? 1 : value == L"false" ? 0 : QString::fromStdWString(value).toInt();
        // A list of texts enables by the position of the chosen text.
        if (by->field->page.control == FieldControl::TextChoice)
            number = static_cast<QComboBox*>(by->widget)->currentIndex();
        const bool enabled = number == layout.enabledValue;
        control.enabled = enabled;
        control.widget->setEnabled(enabled);
        if (control.label)
            control.label->setEnabled(enabled);
        if (control.button)
            control.button->setEnabled(enabled);
    }
}

bool TablePropertyPage::onKillActive()
{
    for (const Control& control : m_controls) {
        const FieldLayout& layout = control.field->page;
        if (layout.refusedEmpty.empty() || !control.widget->isEnabled())
            continue;
        if (static_cast<QLineEdit*>(control.widget)->text().trimmed().isEmpty()) {
            MiscUtils::showMessage(std::wstring(layout.refusedEmpty), MessageStyle::OK | MessageStyle::ICON_WARNING);
            control.widget->setFocus();
            return false;
        }
    }
    return true;
}

bool TablePropertyPage::onApply()
{
    for (const Control& control : m_controls) {
        std::optional<std::wstring> value = valueOf(control);
        if (!value || (control.field->page.storedWhileEnabled && !control.enabled))
            continue;
        if (!control.field->page.refusedEmpty.empty())
            value = QString::fromStdWString(*value).trimmed().toStdWString();
        static_cast<void>(m_item.setProperty(control.field->name, *value));
    }
    return CBasePropertyPage::onApply();
}

} // namespace ostrel
