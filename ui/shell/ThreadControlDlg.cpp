/*
 * Builds the load test window and carries data between its widgets and ThreadControl, which holds
 * the state and makes the decisions. Each showing starts in exec(), which opens the control, loads
 * the fields from it and starts the timer, and ends in done(), which stops the timer. Start and
 * Stop call the control and then read its state back to enable the right widgets. Clear and the
 * timer both get a list of table edits from it, and applyEdits() replays that list on the tree in
 * one repaint.
 */
#include "ui/shell/ThreadControlDlg.h"

#include "app/loadtest/ThreadController.h"
#include "ui/toolkit/CDlgItemResizer.h"
#include "ui/toolkit/QtText.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace ostrel {

namespace {

const char* const TITLE = "Thread Control";
const char* const INTRODUCTION = "Use background threads to test the effects of load on your server.  Each thread "
                                 "behaves like a separate browser and runs continuously even after you close this "
                                 "dialog.";
const char* const THREADS_LABEL = "Number of Threads:";
const char* const STAGGER_LABEL = "Stagger time (seconds)";
const char* const CLEAR_COOKIES_LABEL = "Clear cookies each iteration:";
const char* const CAPTURE_ALL_LABEL = "Capture all responses (CPU Intensive)";
const char* const CAPTURE_FAILURES_LABEL = "Capture failures";
const char* const START_LABEL = "&Start";
const char* const STOP_LABEL = "&Stop";
const char* const CLEAR_LABEL = "&Clear";
const char* const CLOSE_LABEL = "Close";
// Room the Url column leaves beside the two count columns.
constexpr int URL_COLUMN_SLACK = 85;

// Gives the widget an object name derived from its numeric id and returns the same pointer with
// its type kept, so a widget can be created, named and stored in one expression.
template <typename Widget> Widget* named(Widget* widget, int id)
{
    widget->setObjectName(idcName(id));
    return widget;
}

} // namespace

ThreadControlDlg::ThreadControlDlg(ScriptDocument& document, QWidget* parent)
    : QDialog(parent)
    , m_control(std::make_unique<ThreadControl>(&document))
{
    setWindowTitle(QString::fromLatin1(TITLE));
    setObjectName(QStringLiteral("ThreadControlDlg"));

    auto* introduction = named(new QLabel(QString::fromLatin1(INTRODUCTION), this), TEXT_ID);
    introduction->setWordWrap(true);
    m_threads = named(new QLineEdit(this), THREADS_ID);
    // The up-down beside the thread count: 0 to 100.
    auto* spin = named(new QWidget(this), THREADS_SPIN_ID);
    m_up = new QToolButton(spin);
    m_up->setArrowType(Qt::UpArrow);
    m_down = new QToolButton(spin);
    m_down->setArrowType(Qt::DownArrow);
    auto* spinLayout = new QVBoxLayout(spin);
    spinLayout->setContentsMargins(0, 0, 0, 0);
    spinLayout->setSpacing(0);
    spinLayout->addWidget(m_up);
    spinLayout->addWidget(m_down);
    m_stagger = named(new QLineEdit(QStringLiteral("0"), this), STAGGER_ID);
    m_clearCookies = named(new QCheckBox(QString::fromLatin1(CLEAR_COOKIES_LABEL), this), CLEAR_COOKIES_ID);
    m_clearCookies->setLayoutDirection(Qt::RightToLeft); // the box after its text
    m_captureAll = named(new QCheckBox(QString::fromLatin1(CAPTURE_ALL_LABEL), this), CAPTURE_ALL_ID);
    m_captureFailures = named(new QCheckBox(QString::fromLatin1(CAPTURE_FAILURES_LABEL), this), CAPTURE_FAILURES_ID);
    m_start = named(new QPushButton(QString::fromLatin1(START_LABEL), this), START_ID);
    m_stop = named(new QPushButton(QString::fromLatin1(STOP_LABEL), this), STOP_ID);
    auto* clear = named(new QPushButton(QString::fromLatin1(CLEAR_LABEL), this), CLEAR_ID);
    auto* close = named(new QPushButton(QString::fromLatin1(CLOSE_LABEL), this), CLOSE_ID);
    // Push buttons in a dialog are auto-default, so a focused Close would take the Enter key. With
    // this off, Enter is left to the default button.
    close->setAutoDefault(false);
    m_start->setDefault(true);

    m_list = named(new QTreeWidget(this), LIST_ID);
    m_list->setRootIsDecorated(false);
    // One line of text per row: no row is measured when its cells change.
    m_list->setUniformRowHeights(true);
    m_list->setColumnCount(static_cast<int>(ThreadControl::COLUMNS.size()));
    QStringList headers;
    // Titles and widths are taken in the order of COLUMNS, so one number serves both as an index
    // into COLUMNS and as the tree's section. The edits and resizeEvent() depend on that.
    for (const ThreadControl::Column& column : ThreadControl::COLUMNS)
        headers.append(toQString(column.title));
    m_list->setHeaderLabels(headers);
    // A tree stretches its last column unless told otherwise. That would override the width set
    // for it below; resizeEvent() gives the spare room to the Url column instead.
    m_list->header()->setStretchLastSection(false);
    for (std::size_t column = 0; column < ThreadControl::COLUMNS.size(); ++column)
        m_list->header()->resizeSection(static_cast<int>(column), ThreadControl::COLUMNS[column].width);

    auto* fields = new QGridLayout;
    fields->addWidget(new QLabel(QString::fromLatin1(THREADS_LABEL), this), 0, 0);
    auto* threadsRow = new QHBoxLayout;
    threadsRow->setSpacing(0);
    threadsRow->addWidget(m_threads);
    threadsRow->addWidget(spin);
    fields->addLayout(threadsRow, 0, 1);
    fields->addWidget(new QLabel(QString::fromLatin1(STAGGER_LABEL), this), 1, 0);
    fields->addWidget(m_stagger, 1, 1);
    fields->addWidget(m_clearCookies, 2, 0, 1, 2, Qt::AlignLeft);
    fields->addWidget(m_captureAll, 3, 0, 1, 2);
    fields->addWidget(m_captureFailures, 4, 0, 1, 2);
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(m_start);
    buttons->addWidget(m_stop);
    buttons->addWidget(clear);
    buttons->addStretch();
    auto* top = new QHBoxLayout;
    top->addLayout(fields, 1);
    top->addLayout(buttons);
    auto* closeRow = new QHBoxLayout;
    closeRow->addStretch();
    closeRow->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(introduction);
    layout->addLayout(top);
    // The stretch of 1 hands extra height to the table, while the rows above and below it keep
    // their natural height.
    layout->addWidget(m_list, 1);
    layout->addLayout(closeRow);
    resize(420, 420);

    connect(m_start, &QPushButton::clicked, this, &ThreadControlDlg::onStart);
    connect(m_stop, &QPushButton::clicked, this, &ThreadControlDlg::onStop);
    connect(clear, &QPushButton::clicked, this, &ThreadControlDlg::onClear);
    // Accept ends in done(), so this button also stops the refresh.
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_up, &QToolButton::clicked, this, [this] { step(1); });
    connect(m_down, &QToolButton::clicked, this, [this] { step(-1); });
    // Only the period is set here. The timer starts in exec(), so nothing is refreshed while the
    // window has not been shown.
    m_timer.setInterval(ThreadControl::REFRESH_INTERVAL_MS);
    connect(&m_timer, &QTimer::timeout, this, &ThreadControlDlg::refreshStatistics);
}

ThreadControlDlg::~ThreadControlDlg() = default;

// Prepares the window before handing over to the modal loop. open() comes first because the texts
// and the state of the buttons are read from the control after it.
int ThreadControlDlg::exec()
{
    m_control->open();
    m_threads->setText(toQString(m_control->getThreadsText()));
    m_stagger->setText(QString::number(m_control->getStagger()));
    m_clearCookies->setChecked(m_control->getClearCookies());
    enableControls();
    m_timer.start();
    // Set before the window appears: Qt delivers the resize event of a hidden widget when it is
    // shown, so the first showing already fits the Url column.
    m_initialised = true;
    return QDialog::exec();
}

// Accept and reject both end here, so the timer stops whether the window is left by Close or by
// Escape.
void ThreadControlDlg::done(int result)
{
    // Closing leaves the workers running; only the refresh stops.
    m_timer.stop();
    m_initialised = false;
    QDialog::done(result);
}

// Passes the fields on as typed, with no check here. The result is not needed because
// enableControls() asks the control for its state, so the buttons follow what the control reports
// rather than the click.
void ThreadControlDlg::onStart()
{
    static_cast<void>(m_control->start(
        m_threads->text().toStdWString(), m_stagger->text().toStdWString(), m_clearCookies->isChecked()));
    enableControls();
}

void ThreadControlDlg::onStop()
{
    m_control->stop();
    enableControls();
}

void ThreadControlDlg::onClear() { applyEdits(m_control->clear()); }

void ThreadControlDlg::refreshStatistics() { applyEdits(m_control->refreshStatistics()); }

// Replays the edits in two passes, first all insertions and then the cell texts. The order within
// the list matters, because a cell edit names its row as it stood at that point of the list.
void ThreadControlDlg::applyEdits(const std::vector<ThreadControl::TableEdit>& edits)
{
    if (edits.empty())
        return;
    // The table changes in one go, painted once afterwards: the new rows go in with one insertion
    // (not a layout of the list per row), and the cells are set with updates held.
    const auto inserted = static_cast<std::size_t>(std::count_if(edits.begin(), edits.end(),
        [](const ThreadControl::TableEdit& edit) { return edit.kind == ThreadControl::TableEdit::INSERT_ROW; }));
    // The earlier setting is put back at the end rather than plain true, so that a caller who
    // already holds updates keeps them held.
    const bool updates = m_list->updatesEnabled();
    m_list->setUpdatesEnabled(false);
    if (inserted > 0) {
        // Each new row went in at the top: the last one made is the first shown.
        QList<QTreeWidgetItem*> rows;
        rows.reserve(static_cast<qsizetype>(inserted));
        // Walked from the back, so the last insertion comes first in the block that goes in at row
        // 0.
        for (auto edit = edits.rbegin(); edit != edits.rend(); ++edit) {
            if (edit->kind != ThreadControl::TableEdit::INSERT_ROW)
                continue;
            auto* row = new QTreeWidgetItem(QStringList { toQString(edit->text) });
            // Alignment is set once, when the row is made; later edits replace only the text of a
            // cell.
            for (const int column : { ThreadControl::RESPONSES, ThreadControl::ERRORS, ThreadControl::AVG_TIME })
                row->setTextAlignment(column, Qt::AlignRight | Qt::AlignVCenter);
            rows.append(row);
        }
        // The tree takes ownership of the new rows here.
        m_list->insertTopLevelItems(0, rows);
    }
    // An edit's row counts the rows inserted before it; those inserted after it are above it now.
    std::size_t insertedSoFar = 0;
    for (const ThreadControl::TableEdit& edit : edits) {
        if (edit.kind == ThreadControl::TableEdit::INSERT_ROW) {
            ++insertedSoFar;
            continue;
        }
        // For the edits insert A, set row 0, insert B, inserted is 2 and insertedSoFar is 1 at the
        // cell edit. The row becomes 0 + (2 - 1) = 1, which is where A sits now that B is above
        // it.
        const auto row = static_cast<int>(edit.row + (inserted - insertedSoFar));
        // A row outside the table gives a null item, and its edit is dropped.
        if (QTreeWidgetItem* item = m_list->topLevelItem(row))
            item->setText(static_cast<int>(edit.column), toQString(edit.text));
    }
    m_list->setUpdatesEnabled(updates);
}

// Moves the thread count by one and keeps it between 0 and MAX_SPIN_THREADS: 7 becomes 8 or 6, and
// 0 stays 0 on the way down. Text that is not a whole number becomes 0 with either arrow. The
// limit applies to the arrows only, as typed text reaches onStart() unclamped.
void ThreadControlDlg::step(int by)
{
    bool ok = false;
    const int now = m_threads->text().trimmed().toInt(&ok);
    const int next = std::clamp(ok ? now + by : 0, 0, ThreadControl::MAX_SPIN_THREADS);
    m_threads->setText(QString::number(next));
}

// One flag from the control drives both sides, so Stop is enabled exactly when the start fields
// are not. It has to be called after each change of the running state.
void ThreadControlDlg::enableControls()
{
    const bool startSide = m_control->isStartSideEnabled();
    for (QWidget* control :
        { static_cast<QWidget*>(m_threads), static_cast<QWidget*>(m_up), static_cast<QWidget*>(m_down),
            static_cast<QWidget*>(m_start), static_cast<QWidget*>(m_clearCookies), static_cast<QWidget*>(m_stagger) })
        control->setEnabled(startSide);
    m_stop->setEnabled(!startSide);
}

void ThreadControlDlg::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    // Outside a showing the columns keep their widths.
    if (!m_initialised || !m_list)
        return;
    const int width = event->size().width();
    const int url = width - ThreadControl::COLUMNS[ThreadControl::RESPONSES].width
        - ThreadControl::COLUMNS[ThreadControl::ERRORS].width - URL_COLUMN_SLACK;
    // Assuming count columns of 60 each, a width of 420 leaves 420 - 60 - 60 - 85 = 215. A very
    // narrow window would give a negative number, hence the floor of 0.
    m_list->header()->resizeSection(ThreadControl::URL, std::max(url, 0));
}

} // namespace ostrel
