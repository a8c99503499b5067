/*
 * Shows the provider's text as list rows, one for each row held by m_lines and in the same order.
 * A timer runs poll, which passes new text to m_lines and changes only the two ends of the list.
 * Changing the filter fills the list anew from m_lines, while changing the search text only
 * recolours it. Code that alters m_lines must alter m_list to match, since poll works out from the
 * row counts which items to remove.
 */
#include "ui/shell/LogViewEx.h"

#include "base/Logging.h"
#include "ui/shell/LogProviders.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QShortcut>
#include <QVBoxLayout>

#include <algorithm>

namespace ostrel {

log4cpp::Category& LogViewEx::log = logCategory("LogViewEx");

namespace {

const QColor ROW_COLOUR(40, 40, 40);
const QColor FOUND_COLOUR(255, 0, 0);

} // namespace

LogViewEx::LogViewEx(std::unique_ptr<LogProvider> provider, QWidget* parent)
    : QWidget(parent)
    , m_provider(std::move(provider))
    , m_list(new QListWidget(this))
    , m_search(new QLineEdit(this))
    , m_filter(new QLineEdit(this))
    , m_exclude(new QCheckBox(tr("Exclude"), this))
{
    m_list->setObjectName(QStringLiteral("idc_1472"));
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->setUniformItemSizes(true);
    m_search->setObjectName(QStringLiteral("idc_1363"));
    m_search->setToolTip(tr("Enter text to search for.  Rows found will be highlighted."));
    m_filter->setObjectName(QStringLiteral("idc_1473"));
    m_filter->setToolTip(tr("Enter text to filter on.  If 'Exclude' is unchecked, only rows containing this text will "
                            "be shown.  If 'Exclude' is checked, only rows not containing the text will be shown."));
    m_exclude->setObjectName(QStringLiteral("idc_1474"));
    auto* clear = new QPushButton(tr("Clear"), this);
    clear->setObjectName(QStringLiteral("idc_1270"));
    clear->setToolTip(tr("Click to clear all content from view and show only new lines (Ctrl+Space)"));

    auto* controls = new QHBoxLayout;
    controls->addWidget(new QLabel(tr("Search:"), this));
    controls->addWidget(m_search, 1);
    controls->addWidget(new QLabel(tr("Filter:"), this));
    controls->addWidget(m_filter, 1);
    controls->addWidget(m_exclude);
    controls->addWidget(clear);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->addLayout(controls);
    layout->addWidget(m_list, 1);

    connect(m_search, &QLineEdit::textChanged, this, [this] { colourRows(); });
    connect(m_filter, &QLineEdit::textChanged, this, [this] { filterChanged(); });
    connect(m_exclude, &QCheckBox::toggled, this, [this] { filterChanged(); });
    connect(clear, &QPushButton::clicked, this, [this] { clearRows(); });
    auto* copy = new QShortcut(QKeySequence::Copy, m_list);
    // Active only while the list has the focus, so Ctrl+C in the search and filter fields still
    // copies their own text.
    copy->setContext(Qt::WidgetShortcut);
    connect(copy, &QShortcut::activated, this, [this] { copySelection(); });

    connect(&m_timer, &QTimer::timeout, this, &LogViewEx::poll);
    m_timer.start(POLL_MS);
}

// Defined here, where LogProvider is a complete type, as the unique_ptr needs for deleting it.
LogViewEx::~LogViewEx() = default;

void LogViewEx::poll()
{
    // A hidden list costs nothing: what was logged meanwhile is read when it is shown again.
    if (!isVisible())
        return;
    const std::string text = m_provider->read();
    if (text.empty())
        return;
    const auto before = m_lines.rows().size();
    // Asked before rows are added, since they can raise the maximum; a reader who has scrolled up
    // is not pulled to the end.
    const bool follow
        = m_list->count() == 0 || m_list->verticalScrollBar()->value() == m_list->verticalScrollBar()->maximum();
    const std::size_t added = m_lines.append(text);
    // Lines the filter keeps out push no rows out, so the list still matches.
    if (added == 0)
        return;
    m_list->setUpdatesEnabled(false);
    // The rows the lines dropped at their front leave the list too; the new rows go at its end.
    const auto& rows = m_lines.rows();
    const std::size_t fresh = std::min(added, rows.size());
    // With 1999 rows before and 3 added, the limit of 2000 leaves 1999 + 3 - 2000 = 2 to drop. If
    // 2500 are added to 1500, fresh is 2000 and dropped is 1500, so the whole list is replaced.
    const std::size_t dropped = before + fresh > rows.size() ? before + fresh - rows.size() : 0;
    // takeItem hands the item over to the caller, who must delete it.
    for (std::size_t i = 0; i < dropped; ++i)
        delete m_list->takeItem(0);
    for (std::size_t i = rows.size() - fresh; i < rows.size(); ++i)
        m_list->addItem(QString::fromUtf8(rows[i].data(), static_cast<qsizetype>(rows[i].size())));
    colourRows(m_list->count() - static_cast<int>(fresh));
    if (follow)
        m_list->scrollToBottom();
    m_list->setUpdatesEnabled(true);
}

void LogViewEx::showRows()
{
    m_list->setUpdatesEnabled(false);
    m_list->clear();
    for (const std::string& row : m_lines.rows())
        m_list->addItem(QString::fromUtf8(row.data(), static_cast<qsizetype>(row.size())));
    colourRows();
    m_list->scrollToBottom();
    m_list->setUpdatesEnabled(true);
}

void LogViewEx::filterChanged()
{
    // The kind of change is ignored: the list is filled anew for pruned rows too.
    static_cast<void>(m_lines.setFilter(m_filter->text().toStdString(), m_exclude->isChecked()));
    showRows();
}

void LogViewEx::clearRows()
{
    m_lines.clear();
    m_list->clear();
}

void LogViewEx::colourRows(int from)
{
    const QString search = m_search->text();
    for (int i = std::max(from, 0); i < m_list->count(); ++i) {
        QListWidgetItem* row = m_list->item(i);
        // An empty string is contained in every text, so without the first test an empty search
        // would colour all rows as found.
        const bool found = !search.isEmpty() && row->text().contains(search, Qt::CaseSensitive);
        row->setForeground(found ? FOUND_COLOUR : ROW_COLOUR);
    }
}

void LogViewEx::copySelection()
{
    QString text;
    // Goes by index, so the text follows the list's order, whatever order the rows were selected
    // in; with none selected the clipboard gets an empty text.
    for (int i = 0; i < m_list->count(); ++i) {
        if (m_list->item(i)->isSelected())
            text += m_list->item(i)->text() + QLatin1Char('\n');
    }
    QApplication::clipboard()->setText(text);
}

} // namespace ostrel
