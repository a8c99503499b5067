#pragma once
// The address box of the browser bar: an editable combo listing the visited addresses, newest
// first, kept across sessions by UrlHistory, and suggesting visited addresses that start with
// what the tester types. GUI thread only.

#include "ui/toolkit/UrlHistory.h"

#include <QComboBox>

class QCompleter;
class QStringListModel;

namespace ostrel {

class CUrlCombo : public QComboBox {
    Q_OBJECT
public:
    // `historyName`: the history folder ("Ostrel History" for the browser bar); `baseFolder` as
    // for UrlHistory.
    explicit CUrlCombo(
        const std::wstring& historyName, QWidget* parent = nullptr, std::filesystem::path baseFolder = {});
    ~CUrlCombo() override;

    // Fills the list from the stored history and selects the newest entry. Throws
    // GenericException as UrlHistory::load does.
    void load();
    // Records a visited address: a new one goes to the top of the list and the suggestions; a
    // known one only has its age refreshed (the list is not reordered now).
    void addUrl(const std::wstring& url);
    // Asks (message 1002), then deletes the whole history, the list and the suggestions.
    void clearHistory();

    [[nodiscard]] QCompleter* getCompleter() const { return m_completer; }
    [[nodiscard]] QStringList getSuggestions() const;
    [[nodiscard]] const UrlHistory& getHistory() const { return m_history; }

private:
    void addEntry(const std::wstring& url, int position);

    UrlHistory m_history;
    QStringListModel* m_suggestions; // owned by this widget
    QCompleter* m_completer; // owned by this widget
};

} // namespace ostrel
