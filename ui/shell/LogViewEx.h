#pragma once
// A live log as a list: new lines of its provider appear on each poll, rows holding the search
// text are drawn red, a filter (or, with "Exclude", its opposite) narrows the rows, "Clear"
// (Ctrl+Space) hides everything logged so far, and Ctrl+C copies the selected rows. At most
// LogLines::MAX_ROWS rows are kept, so a busy log costs each poll only its new lines.

#include "ui/shell/LogLines.h"

#include <QTimer>
#include <QWidget>

#include <memory>

class QCheckBox;
class QLineEdit;
class QListWidget;

namespace log4cpp {
class Category;
}

namespace ostrel {

class LogProvider;

class LogViewEx : public QWidget {
    Q_OBJECT
public:
    static constexpr int POLL_MS = 500;

    // Takes ownership of the provider.
    LogViewEx(std::unique_ptr<LogProvider> provider, QWidget* parent = nullptr);
    ~LogViewEx() override;

    // Reads the provider now, when the list is shown (the timer calls it too).
    void poll();
    // Hides every row; only lines logged from now on are shown.
    void clearRows();
    // The selected rows, each followed by a line feed, to the clipboard.
    void copySelection();

    [[nodiscard]] QListWidget& list() const { return *m_list; }
    [[nodiscard]] QLineEdit& searchEdit() const { return *m_search; }
    [[nodiscard]] QLineEdit& filterEdit() const { return *m_filter; }
    [[nodiscard]] QCheckBox& excludeBox() const { return *m_exclude; }

    static log4cpp::Category& log;

private:
    void filterChanged();
    void showRows();
    // Draws the rows from `from` on in the colour their text asks for.
    void colourRows(int from = 0);

    std::unique_ptr<LogProvider> m_provider;
    LogLines m_lines;
    QListWidget* m_list;
    QLineEdit* m_search;
    QLineEdit* m_filter;
    QCheckBox* m_exclude;
    QTimer m_timer;
};

} // namespace ostrel
