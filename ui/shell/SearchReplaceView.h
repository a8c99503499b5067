#pragma once
// The "Search / Replace" page of the main window's Search/Replace bar: a search text, a
// replacement and a mask of property names. "&Search" finds the next item one of whose properties
// holds the text, selects it in the script tree and says so in the status bar; "Replace" replaces
// the text in the property found last, undoably. The search itself is ScriptSearch's. GUI thread only.

#include "app/shell/ScriptSearch.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class QLineEdit;
class QPushButton;

namespace log4cpp {
class Category;
}

namespace ostrel {

class SaveHost;
class ScriptDocument;
class ScriptItem;

class CSearchReplaceView : public QWidget {
    Q_OBJECT
public:
    static constexpr int SEARCH_EDIT = 1363;
    static constexpr int REPLACE_EDIT = 1364;
    static constexpr int MASK_EDIT = 1427;
    static constexpr int SEARCH_BUTTON = 1270;
    static constexpr int REPLACE_BUTTON = 1362;
    static constexpr std::wstring_view DEFAULT_MASK = L".*";

    using StatusSink = std::function<void(const QString& text)>;

    // The document must outlive the view; `status` shows a text in the main window's status bar;
    // `tree` (the script tree's window, may be null) takes the focus when an item is shown.
    CSearchReplaceView(
        ScriptDocument& document, SaveHost& saving, StatusSink status, QWidget* tree, QWidget* parent = nullptr);
    ~CSearchReplaceView() override;

    // "&Search": the next find from where the last one left off.
    void onFind();
    // "Replace": the text replaced in the property found last (or the first match).
    void onReplace();
    // The caret to the search text, all of it selected, as the bar is shown.
    void focusSearchText();

    [[nodiscard]] QLineEdit& searchEdit() const { return *m_searchEdit; }
    [[nodiscard]] QLineEdit& replaceEdit() const { return *m_replaceEdit; }
    [[nodiscard]] QLineEdit& maskEdit() const { return *m_maskEdit; }
    [[nodiscard]] ScriptSearch& search() { return m_search; }

    static log4cpp::Category& log;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void search(ScriptSearch::Mode mode);
    // Shows the item in the script tree, when the tree shows it at all.
    void selectFoundItem(ScriptItem& item);

    ScriptDocument& m_document;
    StatusSink m_status;
    QPointer<QWidget> m_tree;
    ScriptSearch m_search;
    QLineEdit* m_searchEdit = nullptr;
    QLineEdit* m_replaceEdit = nullptr;
    QLineEdit* m_maskEdit = nullptr;
};

} // namespace ostrel
