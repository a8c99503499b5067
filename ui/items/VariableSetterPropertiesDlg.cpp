/*
 * Lets the user edit a VariableSetter on a property page. onInitDialog builds the widgets, fills
 * them from the setter, greys what the chosen type does not use and connects its signal handlers
 * last, so that filling the page does not run them. From then on the widgets hold the unsaved
 * state: enableControls, editExpression and onApply read the type or source from the radio
 * buttons, not from the setter. editExpression and chooseFile put the result of a dialog into a
 * text field, and onApply copies the widgets into the setter.
 */
#include "ui/items/VariableSetterPropertiesDlg.h"

#include "app/items/variables/VariableSetter.h"
#include "ui/items/ItemPageFields.h"
#include "ui/items/ItemPageRegistry.h"
#include "ui/toolkit/CRegexHelperDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace ostrel {

OSTREL_REGISTER_ITEM_PAGE(VariableSetter, VariableSetterPropertiesDlg)

namespace {

const QString CAPTION = QStringLiteral("Variable Setter");
const QString VARIABLE_LABEL = QStringLiteral("Variable to Set:");
const QString TYPE_GROUP = QStringLiteral("Set Value As");
// The position in this list is the radio index used throughout: m_types, TYPE_IDS, typeIndex and
// typeOfIndex count in the same order, so a reordering has to be made in all of them.
const std::array<QString, 3> TYPE_TEXTS { QStringLiteral("Fixed values (x,y,z...)"),
    QStringLiteral("Values of Regex Pattern "), QStringLiteral("Content of file") };
const QString FRAME_LABEL = QStringLiteral("Frame");
const QString PARSE_REFERENCES_TEXT = QStringLiteral("Parse variable references");
const QString SOURCE_GROUP = QStringLiteral("Source");
const std::array<QString, 2> SOURCE_TEXTS { QStringLiteral("Original Source"), QStringLiteral("Runtime Body Content") };
const QString BROWSE_TEXT = QStringLiteral("...");
const QString PARSE_CSV_TEXT = QStringLiteral("Parse content as CSV format");
const QString NO_OVERWRITE_TEXT = QStringLiteral("Do Not Overwrite With Blank");
const QString CASCADE_TEXT = QStringLiteral("Cascade to Following Items");

// The setter's type for a radio index and back; an unconfigured setter shows fixed values.
int typeIndex(std::int32_t type)
{
    // Whatever is neither regex nor file ends at 0, so the result is a valid index into m_types
    // for every stored type.
    return type == VariableSetter::TYPE_REGEX ? 1 : type == VariableSetter::TYPE_FILE ? 2 : 0;
}
// Not an exact inverse of typeIndex: a setter with no known type shows as index 0, and applying
// the page then stores TYPE_FIXED.
std::int32_t typeOfIndex(int index)
{
    return index == 1 ? VariableSetter::TYPE_REGEX
        : index == 2  ? VariableSetter::TYPE_FILE
                      : VariableSetter::TYPE_FIXED;
}

} // namespace

VariableSetterPropertiesDlg::VariableSetterPropertiesDlg(VariableSetter& setter, QWidget* parent)
    : CBasePropertyPage(TEMPLATE_ID, CAPTION, parent)
    , m_setter(setter)
{
}

VariableSetterPropertiesDlg::~VariableSetterPropertiesDlg() = default;

// Gives the position of the first checked button. The 0 at the end covers the case that none is
// checked, and matches the fixed-values fallback of typeIndex.
int VariableSetterPropertiesDlg::getTypeIndex() const
{
    for (std::size_t i = 0; i < m_types.size(); ++i)
        if (m_types[i]->isChecked())
            return static_cast<int>(i);
    return 0;
}

// onApply and editExpression pass this index to setSourceType unconverted, unlike the type, so the
// order of the two source buttons decides the number that is stored.
int VariableSetterPropertiesDlg::getSourceIndex() const { return m_sources[1]->isChecked() ? 1 : 0; }

bool VariableSetterPropertiesDlg::onInitDialog()
{
    m_variable = named(new QComboBox(this), VARIABLE_ID);
    m_variable->setEditable(true);
    // A typed name stays in the edit field, and pressing Enter does not add it to the list of
    // names.
    m_variable->setInsertPolicy(QComboBox::NoInsert);

    auto* typeBox = new QGroupBox(TYPE_GROUP, this);
    for (std::size_t i = 0; i < m_types.size(); ++i)
        m_types[i] = named(new QRadioButton(TYPE_TEXTS[i], typeBox), TYPE_IDS[i]);
    m_values = named(new QLineEdit(typeBox), VALUES_ID);
    m_regex = named(new QLineEdit(typeBox), REGEX_ID);
    m_regex->setToolTip(QString::fromWCharArray(REGEX_TIP.data(), static_cast<qsizetype>(REGEX_TIP.size())));
    m_regexHelper = named(new QPushButton(BROWSE_TEXT, typeBox), REGEX_HELPER_ID);
    m_frame = named(new QLineEdit(typeBox), FRAME_ID);
    m_parseReferences = named(new QCheckBox(PARSE_REFERENCES_TEXT, typeBox), PARSE_REFERENCES_ID);
    // The source buttons get a group box of their own as parent because Qt makes radio buttons
    // exclusive among siblings. Directly in typeBox, choosing a source would uncheck the type.
    auto* sourceBox = new QGroupBox(SOURCE_GROUP, typeBox);
    auto* sourceLayout = new QHBoxLayout(sourceBox);
    for (std::size_t i = 0; i < m_sources.size(); ++i) {
        m_sources[i] = named(new QRadioButton(SOURCE_TEXTS[i], sourceBox), SOURCE_IDS[i]);
        sourceLayout->addWidget(m_sources[i]);
    }
    m_file = named(new QLineEdit(typeBox), FILE_ID);
    m_fileChooser = named(new QPushButton(BROWSE_TEXT, typeBox), FILE_CHOOSER_ID);
    m_parseCsv = named(new QCheckBox(PARSE_CSV_TEXT, typeBox), PARSE_CSV_ID);
    for (QPushButton* button : { m_regexHelper, m_fileChooser })
        button->setMaximumWidth(button->fontMetrics().horizontalAdvance(BROWSE_TEXT) * 4);

    // Each way of setting the value on its own row, with what belongs to it indented below.
    auto* grid = new QGridLayout(typeBox);
    // Column 0 holds the type buttons, column 1 the fields and column 2 the "..." buttons. The
    // fields take the extra width, and rows without a "..." button span columns 1 and 2.
    grid->setColumnStretch(1, 1);
    grid->addWidget(m_types[0], 0, 0);
    grid->addWidget(m_values, 0, 1, 1, 2);
    grid->addWidget(m_types[1], 1, 0);
    grid->addWidget(m_regex, 1, 1);
    grid->addWidget(m_regexHelper, 1, 2);
    auto* frameRow = new QFormLayout();
    frameRow->addRow(FRAME_LABEL, m_frame);
    grid->addLayout(frameRow, 2, 1, 1, 2);
    grid->addWidget(m_parseReferences, 3, 1, 1, 2);
    grid->addWidget(sourceBox, 4, 1, 1, 2);
    grid->addWidget(m_types[2], 5, 0);
    grid->addWidget(m_file, 5, 1);
    grid->addWidget(m_fileChooser, 5, 2);
    grid->addWidget(m_parseCsv, 6, 1, 1, 2);

    m_noOverwrite = named(new QCheckBox(NO_OVERWRITE_TEXT, this), NO_OVERWRITE_ID);
    m_cascade = named(new QCheckBox(CASCADE_TEXT, this), CASCADE_ID);
    auto* form = new QFormLayout();
    form->addRow(VARIABLE_LABEL, m_variable);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(typeBox);
    layout->addWidget(m_noOverwrite);
    layout->addWidget(m_cascade);
    layout->addStretch(1);

    fillVariableNames(*m_variable, m_setter.getDocument());
    const QString name = QString::fromStdWString(m_setter.getVariableName());
    // findText gives -1 for a name that is not in the list. Setting index -1 clears the edit
    // field, so the name is put back as free text afterwards; in the other order it would be lost
    // and onApply would store an empty name.
    const int entry = m_variable->findText(name);
    m_variable->setCurrentIndex(entry);
    if (entry < 0)
        m_variable->setEditText(name);
    m_values->setText(QString::fromStdWString(m_setter.getValueList()));
    m_frame->setText(QString::fromStdWString(m_setter.getTargetFrame()));
    m_regex->setText(QString::fromStdWString(m_setter.getRegex()));
    m_file->setText(QString::fromStdWString(m_setter.getFileName()));
    m_types[static_cast<std::size_t>(typeIndex(m_setter.getType()))]->setChecked(true);
    m_parseReferences->setChecked(m_setter.getParseVariableReferences());
    m_cascade->setChecked(m_setter.getIsCascading());
    m_noOverwrite->setChecked(m_setter.getNoOverWrite());
    m_parseCsv->setChecked(m_setter.getParseCSV());
    // A source type other than SOURCE_RUNTIME_BODY selects the first button, so one of the two is
    // checked from the start.
    m_sources[m_setter.getSourceType() == VariableSetter::SOURCE_RUNTIME_BODY ? 1 : 0]->setChecked(true);
    // Needed here because setChecked() does not emit clicked(), the signal that runs
    // enableControls later on.
    enableControls();

    for (std::size_t i = 0; i < m_types.size(); ++i)
        connect(m_types[i], &QRadioButton::clicked, this, guarded(TYPE_IDS[i], [this] {
            enableControls();
            setModified();
        }));
    for (std::size_t i = 0; i < m_sources.size(); ++i)
        connect(m_sources[i], &QRadioButton::clicked, this, guarded(SOURCE_IDS[i], [this] { setModified(); }));
    connect(m_regexHelper, &QPushButton::clicked, this, guarded(REGEX_HELPER_ID, [this] { editExpression(); }));
    connect(m_fileChooser, &QPushButton::clicked, this, guarded(FILE_CHOOSER_ID, [this] { chooseFile(); }));
    connect(m_variable, &QComboBox::editTextChanged, this, [this] { setModified(); });
    markModifiedOnEdit(*this, { m_values, m_regex, m_frame, m_file }, { m_variable },
        { m_parseReferences, m_parseCsv, m_noOverwrite, m_cascade });
    return true;
}

// Greys controls without clearing them, and onApply stores the greyed ones too, so switching the
// type and back loses no input. With type 1, for example, the expression, its helper, the frame,
// the reference box and both sources are enabled, while the value list and the file controls are
// grey.
void VariableSetterPropertiesDlg::enableControls()
{
    const int type = getTypeIndex();
    m_values->setEnabled(type == 0);
    for (QWidget* control : std::initializer_list<QWidget*> {
             m_frame, m_regex, m_parseReferences, m_regexHelper, m_sources[0], m_sources[1] })
        control->setEnabled(type == 1);
    for (QWidget* control : std::initializer_list<QWidget*> { m_file, m_fileChooser, m_parseCsv })
        control->setEnabled(type == 2);
}

void VariableSetterPropertiesDlg::editExpression()
{
    // The dialog searches with the page's choice of source, through a copy: the setter itself is
    // written on OK only.
    const std::unique_ptr<ScriptItem> copy = m_setter.clone();
    // clone() returns the base type, while the search needs a VariableSetter; if the cast fails,
    // no dialog opens.
    auto* search = dynamic_cast<VariableSetter*>(copy.get());
    if (!search)
        return;
    // The source comes from the buttons and the expression from its field, so the helper starts
    // from choices that are not applied yet. The copy is declared before the helper and so is
    // destroyed after it.
    search->setSourceType(getSourceIndex());
    CRegexHelperDlg helper(CRegexHelperDlg::setterFinder(*search), m_regex->text().toStdWString(), this);
    if (helper.exec() == QDialog::Accepted) {
        // The new text comes from code and not from typing, so the page is marked as modified
        // explicitly. Cancelling leaves both the text and the mark alone.
        setModified();
        m_regex->setText(QString::fromStdWString(helper.getExpression()));
    }
}

void VariableSetterPropertiesDlg::chooseFile()
{
    QFileDialog dialog(this);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.selectFile(m_file->text());
    // constFirst() requires a non-empty list, hence the second test even after the dialog was
    // accepted.
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()) {
        m_file->setText(dialog.selectedFiles().constFirst());
        setModified();
    }
}

// Stores the fields of all three types, not just those of the chosen one. defineCsvColumns comes
// after the setters so that it finds the new file name, type and CSV choice in place, and the base
// class finishes the apply.
bool VariableSetterPropertiesDlg::onApply()
{
    m_setter.setVariableName(m_variable->currentText().toStdWString());
    m_setter.setValueList(m_values->text().toStdWString());
    m_setter.setTargetFrame(m_frame->text().toStdWString());
    m_setter.setRegex(m_regex->text().toStdWString());
    m_setter.setParseVariableReferences(m_parseReferences->isChecked());
    m_setter.setIsCascading(m_cascade->isChecked());
    m_setter.setNoOverWrite(m_noOverwrite->isChecked());
    m_setter.setFileName(m_file->text().toStdWString());
    m_setter.setType(typeOfIndex(getTypeIndex()));
    m_setter.setParseCSV(m_parseCsv->isChecked());
    m_setter.setSourceType(getSourceIndex());
    // The file's columns can be chosen (a step repeating over their values) before it played.
    m_setter.defineCsvColumns();
    return CBasePropertyPage::onApply();
}

} // namespace ostrel
