/*
 * Edits the semicolon-separated source location of a step as a list of rows. The constructor
 * splits the text into rows, adding and removing work on the rows alone, and accept() joins them
 * and writes the step. Cancelling therefore leaves the step untouched.
 */
#include "ui/items/StepDependenciesDlg.h"

#include "core/engine/Playable.h"
#include "ui/toolkit/PageFields.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace ostrel {

StepDependenciesDlg::StepDependenciesDlg(Playable& step, QWidget* parent)
    : QDialog(parent)
    , m_step(step)
    , m_list(named(new QListWidget(this), 1305))
    , m_chooser([](QWidget* owner) {
        // A cancelled file dialog returns an empty list, and addFiles then adds nothing.
        return QFileDialog::getOpenFileNames(owner, QString(), QString(), QStringLiteral("All Files (*.*)"));
    })
{
    setWindowTitle(QStringLiteral("Dependencies"));
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Key presses go to the list while it has the focus, so the dialog has to filter them to see
    // the Delete key.
    m_list->installEventFilter(this);
    auto* add = named(new QPushButton(QStringLiteral("Add ..."), this), 1270);
    auto* remove = named(new QPushButton(QStringLiteral("Remove"), this), 1303);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Vertical, this);
    connect(add, &QPushButton::clicked, this, &StepDependenciesDlg::addFiles);
    connect(remove, &QPushButton::clicked, this, &StepDependenciesDlg::removeSelected);
    connect(buttons, &QDialogButtonBox::accepted, this, &StepDependenciesDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &StepDependenciesDlg::reject);
    auto* side = new QVBoxLayout();
    side->addWidget(add);
    side->addWidget(remove);
    side->addWidget(buttons);
    side->addStretch(1);
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(m_list, 1);
    layout->addLayout(side);

    // Empty pieces give no row: "a;;b;" becomes the two rows a and b.
    const QStringList entries
        = QString::fromStdWString(m_step.getSourceLocation()).split(QLatin1Char(';'), Qt::SkipEmptyParts);
    // insertTop puts each row above the others, so the entries are taken from the last to the
    // first. For "a;b;c" the inserts are c, b, a, and the rows read a, b, c.
    for (auto entry = entries.crbegin(); entry != entries.crend(); ++entry)
        insertTop(*entry);
}

StepDependenciesDlg::~StepDependenciesDlg() = default;

void StepDependenciesDlg::insertTop(const QString& path)
{
    // One provider serves all rows; it is made at the first insert.
    static const QFileIconProvider icons;
    auto* row = new QListWidgetItem(path);
    row->setIcon(icons.icon(QFileInfo(path)));
    m_list->insertItem(0, row);
}

void StepDependenciesDlg::addFiles()
{
    const QStringList chosen = m_chooser(this);
    // The first chosen ends up on top, as a block above the rows there were.
    for (auto path = chosen.crbegin(); path != chosen.crend(); ++path)
        insertTop(*path);
}

// Deleting a QListWidgetItem also takes it out of its list. selectedItems() returns a separate
// list of pointers, so the deletions do not disturb the loop.
void StepDependenciesDlg::removeSelected() { qDeleteAll(m_list->selectedItems()); }

bool StepDependenciesDlg::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_list && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete) {
        removeSelected();
        // True ends the handling of the key here; other events go on to the base class.
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

// The row texts are the entries, taken from top to bottom. With no rows left the step gets an
// empty source location.
void StepDependenciesDlg::accept()
{
    QStringList entries;
    for (int i = 0; i < m_list->count(); ++i)
        entries.append(m_list->item(i)->text());
    m_step.setSourceLocation(entries.join(QLatin1Char(';')).toStdWString());
    QDialog::accept();
}

} // namespace ostrel
