#pragma once
// The cookies the program's browser holds, listed by name, host and value: what the pages the
// tester browsed (and the scripts played) have been given. Read-only; OK and Cancel both close it.

#include <QDialog>

#include <vector>

class QTreeWidget;

namespace ostrel {

struct BrowserCookie;

class BrowserCookiesDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int LIST_ID = 1145;

    // `cookies` in the order the browser keeps them; the last one is listed first.
    BrowserCookiesDlg(QWidget* parent, const std::vector<BrowserCookie>& cookies);

    [[nodiscard]] QTreeWidget& list() { return *m_list; }

private:
    QTreeWidget* m_list = nullptr;
};

} // namespace ostrel
