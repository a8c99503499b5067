/*
 * Runs a small modal login form and gives back what was typed, or nothing on Cancel. ask() is the
 * way in: it builds the dialog, runs it and reads given() before deleting it. Since widgets belong
 * to the GUI thread, a call from another thread is passed over to it and waits there for the
 * result.
 */
#include "ui/items/OdbcLoginDlg.h"

#include "platform/odbc/OdbcConnection.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QThread>
#include <QVBoxLayout>

namespace ostrel {

OdbcLoginDlg::OdbcLoginDlg(const std::wstring& shownSource, const odbc::LoginNeed& need, QWidget* parent)
    : QDialog(parent)
    , m_user(new QLineEdit(this))
    , m_password(new QLineEdit(this))
{
    setWindowTitle(tr("Data Source Login"));
    auto* layout = new QVBoxLayout(this);
    auto* text = new QLabel(tr("The data source needs a login:\n%1").arg(QString::fromStdWString(shownSource)), this);
    text->setWordWrap(true);
    layout->addWidget(text);
    auto* fields = new QFormLayout;
    m_user->setObjectName(QStringLiteral("user"));
    // The name already known is filled in. The focus set at the end goes to this field only when
    // need.user is set, otherwise straight to the password.
    m_user->setText(QString::fromStdWString(need.userName));
    m_password->setObjectName(QStringLiteral("password"));
    m_password->setEchoMode(QLineEdit::Password);
    fields->addRow(tr("&User:"), m_user);
    fields->addRow(tr("&Password:"), m_password);
    layout->addLayout(fields);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    (need.user ? m_user : m_password)->setFocus();
}

OdbcLogin::Given OdbcLoginDlg::given() const
{
    return { m_user->text().toStdWString(), m_password->text().toStdWString() };
}

std::optional<OdbcLogin::Given> OdbcLoginDlg::ask(const std::wstring& shownSource, const odbc::LoginNeed& need)
{
    const auto run = [&shownSource, &need]() -> std::optional<OdbcLogin::Given> {
        // On the heap: should its parent go meanwhile, the dialog goes with it and answers Cancel.
        const QPointer<OdbcLoginDlg> dialog = new OdbcLoginDlg(shownSource, need, QApplication::activeWindow());
        const int answer = dialog->exec();
        std::optional<OdbcLogin::Given> result;
        // The pointer turns null if the dialog was destroyed during exec(), so it is tested before
        // given() reads the fields. The delete below does nothing on null.
        if (dialog && answer == QDialog::Accepted)
            result = dialog->given();
        delete dialog.data();
        return result;
    };
    // A blocking queued call to the caller's own thread would deadlock, so on the application's
    // thread the dialog runs directly.
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() == app->thread())
        return run();
    std::optional<OdbcLogin::Given> result;
    // Capturing locals by reference works because this thread waits here until the lambda has
    // finished.
    QMetaObject::invokeMethod(
        app, [&] { result = run(); }, Qt::BlockingQueuedConnection);
    return result;
}

} // namespace ostrel
