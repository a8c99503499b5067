/*
 * Turns the rows of a control table into Qt widgets and moves values between them and the
 * preference store. The constructor builds the controls whose page matches the caption and files
 * them by preference name in m_controls. onInitDialog() then fills them, changed() tracks edits,
 * and onApply() checks the values before storing them. The map is what ties these together:
 * filling, reading, storing and enabling all work through its entries, choosing the treatment by
 * which of list, group or widget is set.
 */
#include "ui/shell/CPreferencePage.h"

#include "app/shell/PreferencePage.h"
#include "app/shell/Preferences.h"
#include "base/Logging.h"
#include "core/model/MessagePresenter.h"
#include "core/model/MiscUtils.h"
#include "ui/toolkit/QtText.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>

namespace ostrel {

namespace {

using prefs::ControlKind;

// Splits on the bar, so "a|b" gives two entries. Empty text is handled apart because
// QString::split() would return one empty entry, which would become a nameless radio button.
QStringList splitChoices(std::wstring_view text)
{
    return text.empty() ? QStringList() : toQString(text).split(QLatin1Char('|'));
}

const QString FOLDER_TITLE = QStringLiteral("Choose a Directory");

} // namespace

CPreferencePage::CPreferencePage(
    const PreferencePage& definition, Preferences& store, PathChooser chooser, QWidget* parent)
    : CBasePropertyPage(definition.getDialogId(), toQString(definition.getCaption()), parent)
    , m_store(store)
    , m_chooser(std::move(chooser))
{
    setObjectName(toQString(definition.getCaption()));
    buildControls();
}

CPreferencePage::~CPreferencePage() = default;

void CPreferencePage::buildControls()
{
    auto* layout = new QVBoxLayout(this);
    // The caption is the key that assigns rows to pages, so it must match the table's page text
    // exactly; a page with no matching row has no controls.
    for (const prefs::ControlRow& row : prefs::controlRows()) {
        if (toQString(row.page) == getCaption())
            addControl(row);
    }
    // The stretch must stay the last layout item, because addButton() inserts just before it.
    layout->addStretch(1);
}

// Builds the widgets for one row on a line of their own, collects in parts whatever is enabled
// together, and files the result under the row's name. Signals are connected to changed(), which
// ignores them while onInitDialog() is filling.
void CPreferencePage::addControl(const prefs::ControlRow& row)
{
    // The cast relies on buildControls() having installed a QVBoxLayout on the page first.
    auto* layout = static_cast<QVBoxLayout*>(this->layout());
    const QString name = toQString(row.name);
    const QString label = toQString(row.label);
    if (row.kind == ControlKind::Note) {
        auto* note = new QLabel(label, this);
        note->setWordWrap(true);
        layout->addWidget(note);
        // A note returns before m_controls is touched, so it is never filled, stored or disabled.
        return;
    }
    Control control { row, nullptr, nullptr, nullptr, {} };
    auto* line = new QHBoxLayout;
    const auto addLabel = [&] {
        if (label.isEmpty())
            return;
        auto* text = new QLabel(label, this);
        line->addWidget(text);
        // The label joins parts so that it greys out along with its control.
        control.parts.push_back(text);
    };
    switch (row.kind) {
    case ControlKind::Check:
    case ControlKind::TriStateCheck:
    case ControlKind::Hidden: {
        auto* box = new QCheckBox(label, this);
        box->setTristate(row.kind == ControlKind::TriStateCheck);
        // A hidden row still gets a check box: it is filled like the others, so controlInt() can
        // report its value and other rows can name it in enabledBy.
        box->setVisible(row.kind != ControlKind::Hidden);
        connect(box, &QCheckBox::stateChanged, this, [this] { changed(); });
        line->addWidget(box);
        control.widget = box;
        break;
    }
    case ControlKind::Number: {
        addLabel();
        auto* spin = new QSpinBox(this);
        spin->setRange(row.minimum, row.maximum);
        spin->setSuffix(toQString(row.suffix));
        connect(spin, &QSpinBox::valueChanged, this, [this] { changed(); });
        line->addWidget(spin, 1);
        control.widget = spin;
        break;
    }
    case ControlKind::Text:
    case ControlKind::OpenFile:
    case ControlKind::SaveFile:
    case ControlKind::Folder: {
        addLabel();
        auto* edit = new QLineEdit(this);
        connect(edit, &QLineEdit::textChanged, this, [this] { changed(); });
        line->addWidget(edit, 1);
        control.widget = edit;
        if (row.kind != ControlKind::Text) {
            auto* button = new QPushButton(row.kind == ControlKind::SaveFile ? tr("...") : tr("&Browse..."), this);
            button->setObjectName(name + QStringLiteral(" Browse"));
            // The button captures the name, not the control, because control is a local that is
            // moved into m_controls at the end of this method. The entry is looked up at the
            // click, when it exists.
            connect(button, &QPushButton::clicked, this,
                guarded(0, [this, key = std::wstring(row.name)] { browse(m_controls.at(key)); }));
            line->addWidget(button);
            control.parts.push_back(button);
        }
        break;
    }
    case ControlKind::UserAgents: {
        addLabel();
        auto* combo = new QComboBox(this);
        combo->setEditable(true);
        // Text typed by the user stays in the edit field and is not added to the presets when
        // Enter is pressed.
        combo->setInsertPolicy(QComboBox::NoInsert);
        QStringList presets;
        for (const std::wstring_view agent : prefs::userAgentPresets())
            presets.append(toQString(agent));
        presets.sort();
        combo->addItems(presets);
        // Connected after the presets went in, so adding them cannot mark the page as modified.
        connect(combo, &QComboBox::editTextChanged, this, [this] { changed(); });
        line->addWidget(combo, 1);
        control.widget = combo;
        break;
    }
    case ControlKind::Radio: {
        auto* box = new QGroupBox(label, this);
        auto* buttons = new QHBoxLayout(box);
        control.group = new QButtonGroup(this);
        const QStringList choices = splitChoices(row.choices);
        const QStringList tips = splitChoices(row.toolTip);
        // A button's id is its position, and that id is the stored number: with choices "a|b|c",
        // picking c stores 2. Reordering the choices therefore changes the meaning of values
        // already saved. There may be fewer tips than choices; the remaining buttons get none.
        for (int i = 0; i < choices.size(); ++i) {
            auto* button = new QRadioButton(choices[i], box);
            button->setObjectName(name + QLatin1Char(' ') + choices[i]);
            if (i < tips.size())
                button->setToolTip(tips[i]);
            control.group->addButton(button, i);
            buttons->addWidget(button);
            control.parts.push_back(button);
        }
        // idClicked follows a user's click, not setChecked(), so filling the page does not raise
        // it.
        connect(control.group, &QButtonGroup::idClicked, this, [this] { changed(); });
        line->addWidget(box, 1);
        break;
    }
    case ControlKind::FilterList: {
        auto* box = new QGroupBox(label, this);
        line->addWidget(box, 1);
        addFilterList(control, box);
        break;
    }
    case ControlKind::Note:
        break;
    }
    // Radio and filter rows leave widget null and are reached through group and list; their parts
    // were collected in their own branches.
    if (control.widget) {
        control.widget->setObjectName(name);
        if (row.kind != ControlKind::Radio)
            control.widget->setToolTip(toQString(row.toolTip));
        control.parts.push_back(control.widget);
    }
    layout->addLayout(line);
    m_controls.emplace(std::wstring(row.name), std::move(control));
}

// Fills in control.list and leaves control.widget null, which is how fill(), controlString() and
// store() recognise a filter list. Text in the edit field counts only once Add has moved it into
// the list.
void CPreferencePage::addFilterList(Control& control, QWidget* box)
{
    const QString name = toQString(control.row.name);
    auto* layout = new QVBoxLayout(box);
    control.list = new QListWidget(box);
    control.list->setObjectName(name);
    control.list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    auto* edit = new QLineEdit(box);
    edit->setObjectName(name + QStringLiteral(" Edit"));
    auto* add = new QPushButton(tr("Add ..."), box);
    add->setObjectName(name + QStringLiteral(" Add"));
    auto* remove = new QPushButton(tr("Remove"), box);
    remove->setObjectName(name + QStringLiteral(" Remove"));
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(edit, 1);
    buttons->addWidget(add);
    buttons->addWidget(remove);
    layout->addWidget(control.list);
    layout->addLayout(buttons);
    QListWidget* list = control.list;
    connect(add, &QPushButton::clicked, this, [this, list, edit] {
        // An empty expression would match every request: it is not taken.
        const QString expression = edit->text();
        if (expression.isEmpty())
            return;
        list->addItem(expression);
        edit->clear();
        changed();
    });
    connect(remove, &QPushButton::clicked, this, [this, list] {
        // selectedItems() returns its own list of pointers, so rows can be taken out while
        // looping. takeItem() hands the item over to the caller, hence the delete.
        const auto selected = list->selectedItems();
        for (QListWidgetItem* item : selected)
            delete list->takeItem(list->row(item));
        if (!selected.isEmpty())
            changed();
    });
    control.parts.insert(control.parts.end(), { control.list, edit, add, remove });
}

QAbstractButton* CPreferencePage::addButton(const QString& text, const QString& objectName, std::function<void()> run)
{
    auto* button = new QPushButton(text, this);
    button->setObjectName(objectName);
    button->setEnabled(static_cast<bool>(run));
    // The handler is connected only when there is one, and it passes through guarded() like the
    // browse buttons.
    if (run)
        connect(button, &QPushButton::clicked, this, guarded(0, std::move(run)));
    auto* layout = static_cast<QVBoxLayout*>(this->layout());
    // With three lines and the stretch, count() is 4 and the button goes in at index 3, under the
    // controls and after earlier buttons.
    layout->insertWidget(layout->count() - 1, button, 0, Qt::AlignLeft);
    return button;
}

void CPreferencePage::browse(const Control& control)
{
    // Valid because only file and folder rows, whose widget is a line edit, get a browse button.
    auto* edit = static_cast<QLineEdit*>(control.widget);
    const QString title = control.row.kind == ControlKind::Folder ? FOLDER_TITLE : toQString(control.row.label);
    if (!m_chooser)
        return;
    // Without a choice the text stays as it was. A new path raises textChanged, which marks the
    // page modified just as typing does.
    if (const auto chosen = m_chooser(control.row.kind, title, edit->text(), toQString(control.row.fileFilter)))
        edit->setText(*chosen);
}

bool CPreferencePage::onInitDialog()
{
    // Filling raises the same signals as user edits; the flag makes changed() drop them, so a page
    // just opened is not marked modified.
    m_filling = true;
    for (auto& [name, control] : m_controls)
        fill(control);
    m_filling = false;
    // Done once after the loop, since a control may be filled before the one that enables it.
    updateEnabling();
    return true;
}

// Text kinds return early, so only the numeric kinds reach the integer part below and get an entry
// in m_openedInts.
void CPreferencePage::fill(Control& control)
{
    const std::wstring_view name = control.row.name;
    if (control.list) {
        control.list->clear();
        for (const std::wstring& filter : prefs::splitRecordFilters(m_store.getString(name)))
            control.list->addItem(toQString(filter));
        return;
    }
    if (auto* combo = qobject_cast<QComboBox*>(control.widget)) {
        combo->setEditText(toQString(m_store.getString(name)));
        return;
    }
    if (auto* edit = qobject_cast<QLineEdit*>(control.widget)) {
        edit->setText(toQString(m_store.getString(name)));
        return;
    }
    const int value = m_store.getInt(name, 0);
    // Keeps the raw stored number, before a radio group or spin box limits it to its range.
    m_openedInts[std::wstring(name)] = value;
    if (control.group) {
        // A stored value outside the choices shows the nearest one.
        const int shown = std::clamp(value, control.row.minimum, control.row.maximum);
        if (QAbstractButton* button = control.group->button(shown))
            button->setChecked(true);
    } else if (auto* spin = qobject_cast<QSpinBox*>(control.widget)) {
        // The spin box limits the value to its range: with 1 to 10, a stored 50 shows as 10, and
        // Apply then stores 10.
        spin->setValue(value);
    } else if (auto* box = qobject_cast<QCheckBox*>(control.widget)) {
        // 1 is checked, 0 unchecked and anything else partial. controlInt() reads partial back as
        // 2, so a stored 7 becomes 2 on Apply.
        if (control.row.kind == ControlKind::TriStateCheck)
            box->setCheckState(value == 1 ? Qt::Checked : value == 0 ? Qt::Unchecked : Qt::PartiallyChecked);
        else
            box->setChecked(value != 0);
    }
}

// Returns 0 for an unknown name and for text controls. A radio group with nothing checked has the
// id -1, and the row's minimum stands in for it.
int CPreferencePage::controlInt(std::wstring_view name) const
{
    const auto found = m_controls.find(name);
    if (found == m_controls.end())
        return 0;
    const Control& control = found->second;
    if (control.group)
        return control.group->checkedId() < 0 ? control.row.minimum : control.group->checkedId();
    if (const auto* spin = qobject_cast<const QSpinBox*>(control.widget))
        return spin->value();
    if (const auto* box = qobject_cast<const QCheckBox*>(control.widget)) {
        if (control.row.kind == ControlKind::TriStateCheck)
            return box->checkState() == Qt::Checked ? 1 : box->checkState() == Qt::Unchecked ? 0 : 2;
        return box->isChecked() ? 1 : 0;
    }
    return 0;
}

// The text counterpart of controlInt(): a filter list is joined into one string, the reverse of
// the split in fill(). Unknown names and numeric controls give an empty string.
std::wstring CPreferencePage::controlString(std::wstring_view name) const
{
    const auto found = m_controls.find(name);
    if (found == m_controls.end())
        return {};
    const Control& control = found->second;
    if (control.list) {
        std::vector<std::wstring> filters;
        for (int i = 0; i < control.list->count(); ++i)
            filters.push_back(control.list->item(i)->text().toStdWString());
        return prefs::joinRecordFilters(filters);
    }
    if (const auto* combo = qobject_cast<const QComboBox*>(control.widget))
        return combo->currentText().toStdWString();
    if (const auto* edit = qobject_cast<const QLineEdit*>(control.widget))
        return edit->text().toStdWString();
    return {};
}

// Applying does not refresh these values, so an after-apply handler can compare openedInt() with
// controlInt() to see what changed since the page was filled.
int CPreferencePage::openedInt(std::wstring_view name) const
{
    const auto found = m_openedInts.find(name);
    return found == m_openedInts.end() ? 0 : found->second;
}

bool CPreferencePage::onApply()
{
    // The check runs before the first value is stored, so a refusal leaves the store as it was. A
    // message does not imply refusal: an accepted verdict shows it as information and goes on.
    if (m_applyCheck) {
        const prefs::ApplyVerdict verdict = m_applyCheck(*this);
        if (!verdict.message.empty())
            static_cast<void>(MiscUtils::showMessage(verdict.message,
                verdict.accepted ? MessageStyle::OK | MessageStyle::ICON_INFORMATION
                                 : MessageStyle::OK | MessageStyle::ICON_WARNING));
        if (!verdict.accepted)
            return false;
    }
    for (const auto& [name, control] : m_controls)
        store(control);
    if (m_afterApply)
        m_afterApply(*this);
    return true;
}

void CPreferencePage::store(const Control& control)
{
    // A hidden value has no control the user could change: it keeps what the store holds.
    if (control.row.kind == ControlKind::Hidden)
        return;
    const std::wstring_view name = control.row.name;
    // The same split as in fill(): lists, line edits and combo boxes are strings, everything else
    // an integer. Both must agree, or a preference would be read as one type and written as the
    // other.
    const bool isText = control.list || qobject_cast<const QLineEdit*>(control.widget)
        || qobject_cast<const QComboBox*>(control.widget);
    if (isText)
        static_cast<void>(m_store.setString(name, controlString(name)));
    else
        static_cast<void>(m_store.setInt(name, controlInt(name)));
}

void CPreferencePage::updateEnabling()
{
    for (auto& [name, control] : m_controls) {
        if (control.row.enabledBy.empty())
            continue;
        // Any non-zero value enables, so a partially checked box (2) counts as on. A name that is
        // not on this page reads as 0 and leaves the row disabled.
        const bool enabled = controlInt(control.row.enabledBy) != 0;
        for (QWidget* part : control.parts)
            part->setEnabled(enabled);
    }
}

void CPreferencePage::changed()
{
    if (m_filling)
        return;
    updateEnabling();
    setModified(true);
}

} // namespace ostrel
