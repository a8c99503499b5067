/*
 * Shows a snapshot of cookies in a three-column list above an OK and Cancel row. The constructor
 * does all the work: it copies the cookies into rows as text and keeps no reference to the vector,
 * so later changes in the browser do not appear here.
 */
#include "ui/shell/BrowserCookiesDlg.h"

#include "core/browser/BrowserHandles.h"
#include "ui/toolkit/CDlgItemResizer.h"
#include "ui/toolkit/QtText.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace ostrel {

namespace {

const char* const TITLE = "Browser Cookies";
const char* const COLUMNS[] = { "Name", "Host", "Value" };
constexpr int COLUMN_WIDTHS[] = { 175, 175, 185 };

} // namespace

BrowserCookiesDlg::BrowserCookiesDlg(QWidget* parent, const std::vector<BrowserCookie>& cookies)
    : QDialog(parent)
{
    setWindowTitle(QString::fromLatin1(TITLE));
    setObjectName(QStringLiteral("BrowserCookiesDlg"));
    m_list = new QTreeWidget(this);
    m_list->setObjectName(idcName(LIST_ID));
    m_list->setRootIsDecorated(false);
    // The count here, COLUMNS, COLUMN_WIDTHS and the three texts of a row must stay in step,
    // because they are matched by position.
    m_list->setColumnCount(3);
    QStringList headers;
    for (const char* column : COLUMNS)
        headers.append(QString::fromLatin1(column));
    m_list->setHeaderLabels(headers);
    for (int column = 0; column < 3; ++column)
        m_list->header()->resizeSection(column, COLUMN_WIDTHS[column]);
    for (const BrowserCookie& cookie : cookies) {
        // Each row goes in at the top: the last cookie read is shown first.
        auto* row = new QTreeWidgetItem(
            QStringList { toQString(cookie.name), toQString(cookie.host), toQString(cookie.value) });
        // Inserting at index 0 pushes the earlier rows down: cookies A, B, C end up listed as C,
        // B, A.
        m_list->insertTopLevelItem(0, row);
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_list);
    layout->addWidget(buttons);
    resize(720, 400);
}

} // namespace ostrel
