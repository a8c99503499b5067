#pragma once
// The "Regex Helper": an edit for a regular expression with, under it and while it has the focus,
// a light-yellow list of what the expression matches, brought up to date on every change. Two
// variants: matches in a fixed test text, or matches that a variable setter's search finds in the
// active browser's page (through a private copy of the setter). An invalid expression or a failed
// search is shown as the single line "Error: <reason>"; the dialog never throws. GUI thread only.

#include <QDialog>

#include <functional>
#include <string>
#include <vector>

class QLabel;
class QLineEdit;

namespace ostrel {

class VariableSetter;

class CRegexHelperDlg : public QDialog {
    Q_OBJECT
public:
    // Appends the matches of an expression; may throw GenericException for an invalid expression.
    using MatchFinder = std::function<void(const std::wstring& expression, std::vector<std::wstring>& matches)>;

    // The test-text variant.
    CRegexHelperDlg(const std::wstring& testText, const std::wstring& expression, QWidget* parent = nullptr);
    // The setter variant: `finder` searches the page (see setterFinder).
    CRegexHelperDlg(MatchFinder finder, const std::wstring& expression, QWidget* parent = nullptr);
    ~CRegexHelperDlg() override;

    // The expression as typed; read it after OK.
    [[nodiscard]] std::wstring getExpression() const;
    [[nodiscard]] QLineEdit* getEdit() const { return m_edit; }
    [[nodiscard]] QLabel* getResults() const { return m_results; }

    // A finder over a copy of `setter` (the original is never changed) that searches its
    // document's active browser; no browser finds nothing.
    [[nodiscard]] static MatchFinder setterFinder(const VariableSetter& setter);
    // The list's text: each match cut to 45 characters and "..." when longer than 47, and at its
    // first line break; at most twelve lines, then "... <n> more ...".
    [[nodiscard]] static QString formatMatches(const std::vector<std::wstring>& matches);

    static constexpr int MAX_LINES = 12;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build(const std::wstring& expression);
    void updateResults();

    MatchFinder m_finder;
    QLineEdit* m_edit = nullptr;
    QLabel* m_results = nullptr;
};

} // namespace ostrel
