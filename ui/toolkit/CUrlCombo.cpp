/*
 * Keeps three records of visited addresses in step: the stored history, the combo's own list, and
 * the string model that feeds the completer. Loading and adding both pass through one helper that
 * updates the list and the model together. A visited address goes to the stored history first, and
 * the widget changes only when the history reports it as new. Clearing asks the user, then empties
 * all three.
 */
#include "ui/toolkit/CUrlCombo.h"
#include "base/Logging.h"
#include "core/model/MessagePresenter.h"
#include "core/model/MiscUtils.h"
#include "ui/toolkit/ToolkitStrings.h"

#include <QCompleter>
#include <QLineEdit>
#include <QStringListModel>
#include <QStyle>

namespace ostrel {

CUrlCombo::CUrlCombo(const std::wstring& historyName, QWidget* parent, std::filesystem::path baseFolder)
    : QComboBox(parent)
    , m_history(historyName, std::move(baseFolder))
    , m_suggestions(new QStringListModel(this))
    , m_completer(new QCompleter(m_suggestions, this))
{
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert); // the history decides what is listed
    setDuplicatesEnabled(false);
    m_completer->setCaseSensitivity(Qt::CaseInsensitive);
    m_completer->setFilterMode(Qt::MatchStartsWith);
    m_completer->setCompletionMode(QCompleter::PopupCompletion);
    setCompleter(m_completer);
}

CUrlCombo::~CUrlCombo() = default;

void CUrlCombo::addEntry(const std::wstring& url, int position)
{
    const QString text = QString::fromStdWString(url);
    insertItem(position, style()->standardIcon(QStyle::SP_FileLinkIcon), text);
    // stringList() returns a copy, so the changed list has to be set back for the completer to see
    // it. The check matters on a second load: clear() empties the combo but not this model.
    QStringList suggestions = m_suggestions->stringList();
    if (!suggestions.contains(text)) {
        suggestions.append(text);
        m_suggestions->setStringList(suggestions);
    }
}

void CUrlCombo::load()
{
    // The history is read before the combo is cleared, so a load that throws leaves the present
    // list in place.
    const auto entries = m_history.load();
    clear();
    // Inserting at count() appends, which keeps the stored order; addUrl inserts at 0 instead.
    for (const UrlHistory::Entry& entry : entries)
        addEntry(entry.url, count());
    setCurrentIndex(count() > 0 ? 0 : -1);
}

void CUrlCombo::addUrl(const std::wstring& url)
{
    if (m_history.addUrl(url) == UrlHistory::Visit::Added)
        addEntry(url, 0);
}

void CUrlCombo::clearHistory()
{
    if (MiscUtils::showMessage(toolkitString(1002), MessageStyle::OK_CANCEL | MessageStyle::ICON_QUESTION) != IDOK)
        return;
    int errorCode = 0;
    if (!m_history.clear(errorCode))
        logWarn(UrlHistory::log, toolkitString(1001), errorCode);
    clear();
    clearEditText();
    // Cleared history must not come back as suggestions either.
    m_suggestions->setStringList({});
}

QStringList CUrlCombo::getSuggestions() const { return m_suggestions->stringList(); }

} // namespace ostrel
