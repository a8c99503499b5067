/*
 * Builds two modal-style dialogs whose widgets are Qt children of the dialog and carry object
 * names made from numeric control ids. The upgrade dialog only displays two versions and reports
 * the user's choice through accept or reject. The style dialog passes the typed text to a setter
 * given by its creator; Apply and OK share apply(), and the last value that was set successfully
 * is kept for getValue().
 */
#include "ui/toolkit/SmallDialogs.h"
#include "base/Logging.h"
#include "core/model/MiscUtils.h"
#include "ui/toolkit/CDlgItemResizer.h"
#include "ui/toolkit/ExceptionGuard.h"
#include "ui/toolkit/SmallControls.h"
#include "ui/toolkit/ToolkitStrings.h"

#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

namespace ostrel {

namespace {

log4cpp::Category& styleLog = logCategory("CSetStyleDlg");

} // namespace

UpgradeRequiredDlg::UpgradeRequiredDlg(long documentVersion, long programVersion, QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Upgrade Required"));
    QString text = QString::fromStdWString(std::wstring(TEXT));
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    auto* message = new QLabel(text, this);
    message->setWordWrap(true);
    auto* program = new QLabel(QString::fromStdWString(MiscUtils::versionCodeToString(programVersion)), this);
    // getProgramVersionText finds this label by its name and uses it without a null check, so the
    // id here and there must stay the same; 1376 ties the document's label to its getter likewise.
    program->setObjectName(idcName(1375));
    auto* document = new QLabel(QString::fromStdWString(MiscUtils::versionCodeToString(documentVersion)), this);
    document->setObjectName(idcName(1376));
    auto* versions = new QFormLayout;
    versions->addRow(QStringLiteral("Your current Ostrel Version:"), program);
    versions->addRow(QStringLiteral("Version of Script File:"), document);

    auto* buttons = new QDialogButtonBox(this);
    // A button with ActionRole triggers neither accepted nor rejected, so the dialog stays open
    // after the download page is requested.
    QPushButton* download = buttons->addButton(QStringLiteral("Download New Version"), QDialogButtonBox::ActionRole);
    download->setObjectName(idcName(1270));
    const QString address = QString::fromStdWString(toolkitString(1003));
    // The toolkit's own texts have no entry 1003, so the button is enabled only when the string
    // table supplies an http or https address.
    download->setEnabled(CWebLink::isOpenable(address));
    // The address is captured by value because the click comes after the constructor has returned.
    connect(download, &QPushButton::clicked, this, [address] { QDesktopServices::openUrl(QUrl(address)); });
    QPushButton* ok = buttons->addButton(QStringLiteral("Try to Open Script Anyway"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(idcName(1));
    QPushButton* abort = buttons->addButton(QStringLiteral("Abort"), QDialogButtonBox::RejectRole);
    abort->setObjectName(idcName(2));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(message);
    layout->addLayout(versions);
    layout->addWidget(buttons);
}

QString UpgradeRequiredDlg::getDocumentVersionText() const { return findChild<QLabel*>(idcName(1376))->text(); }

QString UpgradeRequiredDlg::getProgramVersionText() const { return findChild<QLabel*>(idcName(1375))->text(); }

// The opening value counts as applied from the start, so getValue() is meaningful before any
// button is pressed.
CSetStyleDlg::CSetStyleDlg(Setter setter, const std::wstring& propertyName, const std::wstring& value, QWidget* parent)
    : QDialog(parent)
    , m_setter(std::move(setter))
    , m_name(propertyName)
    , m_applied(value)
    , m_value(new QLineEdit(QString::fromStdWString(value), this))
{
    setWindowTitle(QStringLiteral("Set Property"));
    m_value->setObjectName(idcName(1323));
    auto* name = new QLabel(QString::fromStdWString(propertyName), this);
    name->setObjectName(idcName(1324));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    QPushButton* applyButton = buttons->addButton(QStringLiteral("&Apply"), QDialogButtonBox::ApplyRole);
    applyButton->setObjectName(idcName(1270));
    buttons->button(QDialogButtonBox::Ok)->setObjectName(idcName(1));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(idcName(2));
    // Focus goes back to the field so that another value can be typed and tried at once.
    connect(applyButton, &QPushButton::clicked, this, [this] {
        apply();
        m_value->setFocus();
    });
    // Connected to this class's accept(), which runs the setter before closing; Cancel goes
    // straight to QDialog::reject and leaves the setter alone.
    connect(buttons, &QDialogButtonBox::accepted, this, &CSetStyleDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Enter value for style"), this));
    layout->addWidget(name);
    layout->addWidget(m_value);
    layout->addWidget(buttons);
}

// m_applied changes only after the setter has succeeded. Open with "red", apply "blue", type
// "green" and cancel: getValue() gives "blue". A refused value leaves it as it was.
bool CSetStyleDlg::apply()
{
    const std::wstring value = m_value->text().toStdWString();
    // The value travels to the page as data; the setter must never paste it into script text.
    const bool ok = runGuarded(styleLog, 1270, [&] { m_setter(m_name, value); });
    if (ok)
        m_applied = value;
    return ok;
}

// A failed apply() keeps the dialog open with the typed text in place. OK runs the setter even
// when Apply has just set the same value.
void CSetStyleDlg::accept()
{
    if (apply())
        QDialog::accept();
}

} // namespace ostrel
