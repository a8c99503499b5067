/*
 * Lets the user edit a regular expression and see what it matches while typing. Both constructors
 * reduce their source to a finder and share build(); a text change runs updateResults(), which
 * calls the finder and puts the formatted matches or the error in the label. The edit's focus
 * events, caught by an event filter, show and hide that label.
 */
#include "ui/toolkit/CRegexHelperDlg.h"
#include "app/items/variables/VariableSetter.h"
#include "base/GenericException.h"
#include "base/Logging.h"
#include "core/model/RegexUtils.h"
#include "core/model/ScriptDocument.h"
#include "core/engine/PlayDocument.h"
#include "ui/toolkit/CDlgItemResizer.h"

#include <QDialogButtonBox>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

namespace ostrel {

namespace {

log4cpp::Category& cRegexHelperDlgLog = logCategory("CRegexHelperDlg");

// A match of 47 characters is shown whole; one of 60 becomes 45 plus three dots, 48 in all.
constexpr std::size_t LONGEST_SHOWN = 47;
constexpr std::size_t CUT_TO = 45;

} // namespace

CRegexHelperDlg::CRegexHelperDlg(const std::wstring& testText, const std::wstring& expression, QWidget* parent)
    : QDialog(parent)
    , m_finder([testText](const std::wstring& pattern, std::vector<std::wstring>& matches) {
        MiscUtils::matchRegex(testText, pattern, matches);
    })
{
    build(expression);
}

CRegexHelperDlg::CRegexHelperDlg(MatchFinder finder, const std::wstring& expression, QWidget* parent)
    : QDialog(parent)
    , m_finder(std::move(finder))
{
    build(expression);
}

CRegexHelperDlg::~CRegexHelperDlg() = default;

void CRegexHelperDlg::build(const std::wstring& expression)
{
    setWindowTitle(QStringLiteral("Regex Helper"));
    m_edit = new QLineEdit(this);
    m_edit->setObjectName(idcName(1115));
    m_results = new QLabel(this);
    m_results->setObjectName(idcName(124));
    m_results->setAutoFillBackground(true);
    m_results->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Matches may contain markup, which a label would otherwise detect and render as rich text.
    m_results->setTextFormat(Qt::PlainText);
    QPalette palette = m_results->palette();
    palette.setColor(QPalette::Window, QColor(255, 255, 225));
    m_results->setPalette(palette);
    m_results->hide();
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(idcName(1));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(idcName(2));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_edit);
    layout->addWidget(m_results, 1);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_edit, &QLineEdit::textChanged, this, [this] { updateResults(); });
    // Installed before setFocus(), so the filter is in place for the first focus event, which
    // brings up the hidden label.
    m_edit->installEventFilter(this);
    m_edit->setText(QString::fromStdWString(expression));
    updateResults(); // also for an empty expression, which fires no change
    m_edit->setFocus();
}

std::wstring CRegexHelperDlg::getExpression() const { return m_edit->text().toStdWString(); }

bool CRegexHelperDlg::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_edit) {
        if (event->type() == QEvent::FocusIn) {
            // The page behind a setter finder may have changed while the focus was elsewhere, so
            // the search runs again.
            updateResults();
            m_results->show();
        } else if (event->type() == QEvent::FocusOut) {
            m_results->hide();
        }
    }
    return QDialog::eventFilter(watched, event);
}

QString CRegexHelperDlg::formatMatches(const std::vector<std::wstring>& matches)
{
    QString text;
    for (std::size_t i = 0; i < matches.size(); ++i) {
        if (i == MAX_LINES) {
            // With 15 matches, twelve lines are followed by "... 3 more ...".
            text += QStringLiteral("... %1 more ...").arg(matches.size() - MAX_LINES);
            break;
        }
        std::wstring line = matches[i];
        if (line.size() > LONGEST_SHOWN)
            line = line.substr(0, CUT_TO) + L"...";
        // Done after the length cut, so a break within the kept 45 characters removes the dots
        // too. A match that starts with a break leaves an empty line.
        if (const auto lineBreak = line.find_first_of(L"\r\n"); lineBreak != std::wstring::npos)
            line.erase(lineBreak);
        text += QString::fromStdWString(line) + QLatin1Char('\n');
    }
    return text;
}

void CRegexHelperDlg::updateResults()
{
    std::vector<std::wstring> matches;
    QString text;
    try {
        m_finder(getExpression(), matches);
        // Reached only when the finder did not throw; matches collected before a failure are not
        // shown.
        text = formatMatches(matches);
    } catch (const GenericException& e) {
        text = QStringLiteral("Error: %1").arg(QString::fromStdWString(e.getMessage()));
    } catch (const std::exception& e) {
        text = QStringLiteral("Error: %1").arg(QString::fromUtf8(e.what()));
    }
    m_results->setText(text);
}

// Copies of the returned finder share one setter copy through the shared pointer. The document is
// held by a bare pointer and must outlive the finder.
CRegexHelperDlg::MatchFinder CRegexHelperDlg::setterFinder(const VariableSetter& setter)
{
    // The copy belongs to the setter's document but is no part of its tree.
    std::shared_ptr<ScriptItem> copy = setter.clone();
    ScriptDocument* document = setter.getDocument();
    return [copy, document](const std::wstring& expression, std::vector<std::wstring>& matches) {
        auto* search = dynamic_cast<VariableSetter*>(copy.get());
        // Looked up on each search, so the finder follows a change of the active browser.
        Browser* browser = document ? playDocumentOf(*document).getActiveBrowser() : nullptr;
        if (!search || !browser)
            return;
        search->setRegex(expression);
        search->findRegexMatches(*browser, matches);
    };
}

} // namespace ostrel
