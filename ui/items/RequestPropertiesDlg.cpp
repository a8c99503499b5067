/*
 * Shows one request for editing and writes the fields back on apply. onInitDialog builds the form,
 * loads the request and connects the signals last. The choice between Top Level and Subrequest
 * governs the page: updateReadOnly reads it and locks or frees the other fields, once after
 * loading and again on each click of those buttons.
 */
#include "ui/items/RequestPropertiesDlg.h"

#include "app/items/http/Request.h"
#include "ui/items/ItemPageFields.h"
#include "ui/items/ItemPageRegistry.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

#include <utility>

namespace ostrel {

OSTREL_REGISTER_ITEM_PAGE(Request, RequestPropertiesDlg)

namespace {

// Two radio buttons of a group box of their own.
QGroupBox* radioPair(QWidget* parent, const QString& title, QRadioButton* first, QRadioButton* second)
{
    auto* box = new QGroupBox(title, parent);
    auto* layout = new QHBoxLayout(box);
    for (QRadioButton* button : { first, second }) {
        // Radio buttons are exclusive among siblings, so each pair needs a parent of its own. In
        // one common parent, checking GET would uncheck Top Level.
        button->setParent(box);
        layout->addWidget(button);
    }
    return box;
}

} // namespace

RequestPropertiesDlg::RequestPropertiesDlg(Request& request, QWidget* parent)
    // The title carries the id: sub-requests of one page look much alike.
    : CBasePropertyPage(TEMPLATE_ID, QStringLiteral("Request Properties (id=%1)").arg(request.getId()), parent)
    , m_request(request)
{
}

RequestPropertiesDlg::~RequestPropertiesDlg() = default;

bool RequestPropertiesDlg::onInitDialog()
{
    // Read with Substitute::No, here and for path, label and protocol, because onApply writes the
    // fields back: a substituted text would replace the one stored in the request.
    m_host = named(new QLineEdit(QString::fromStdWString(m_request.getHost(Request::Substitute::No)), this), 1008);
    m_path = named(new QLineEdit(QString::fromStdWString(m_request.getPath(Request::Substitute::No)), this), 1009);
    m_protocol = named(new QComboBox(this), 1096);
    // Editable, so that a protocol outside the list can be shown and typed.
    m_protocol->setEditable(true);
    m_protocol->addItems(
        { QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("file"), QStringLiteral("javascript") });
    m_label = named(new QLineEdit(QString::fromStdWString(m_request.getLabel(Request::Substitute::No)), this), 1115);
    m_target = named(new QLineEdit(QString::fromStdWString(m_request.getTargetFrame()), this), 1091);
    // The four radio buttons are made without a parent; radioPair gives them one below.
    m_topLevel = named(new QRadioButton(QStringLiteral("Top Level")), 1093);
    m_subrequest = named(new QRadioButton(QStringLiteral("Subrequest")), 1094);
    m_get = named(new QRadioButton(QStringLiteral("GET")), 1084);
    m_post = named(new QRadioButton(QStringLiteral("POST")), 1085);
    m_waitForChildren = named(
        new QCheckBox(QStringLiteral("Wait Explicitly for Child Requests to Complete when Playing"), this), 1407);
    m_subrequestNote
        = named(new QLabel(QStringLiteral("This is a subrequest: you cannot edit its contents."), this), 1076);
    auto* form = new QFormLayout();
    form->addRow(QStringLiteral("Host/Port:"), m_host);
    form->addRow(QStringLiteral("Path:"), m_path);
    form->addRow(QStringLiteral("Protocol:"), m_protocol);
    form->addRow(QStringLiteral("Label:"), m_label);
    form->addRow(QStringLiteral("Target:"), m_target);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(radioPair(this, QStringLiteral("Type"), m_topLevel, m_subrequest));
    layout->addWidget(radioPair(this, QStringLiteral("Method"), m_get, m_post));
    layout->addWidget(m_waitForChildren);
    layout->addWidget(m_subrequestNote);
    layout->addStretch(1);

    const QString protocol = QString::fromStdWString(m_request.getProtocol(Request::Substitute::No));
    // The list is lower case and findText minds the case, so a stored "HTTPS" selects "https", and
    // that spelling is what apply writes. An unlisted "FTP" gives -1, which clears the selection,
    // and is then shown as stored.
    const int entry = m_protocol->findText(protocol.toLower());
    m_protocol->setCurrentIndex(entry);
    if (entry < 0)
        m_protocol->setEditText(protocol);
    const bool active = m_request.isActive();
    (active ? m_topLevel : m_subrequest)->setChecked(true);
    // The method the request is sent with: a recorded POST keeps GET as its default and sends its
    // body parameters by their own method.
    m_shownPost = m_request.getMethodName() == L"POST";
    (m_shownPost ? m_post : m_get)->setChecked(true);
    m_waitForChildren->setChecked(m_request.getWaitForSubRequests());
    // Depends on the Type buttons, so it comes after they are set.
    updateReadOnly();
    // The wait box shares the slot of the Type buttons; for it, updateReadOnly changes nothing and
    // only the modified mark counts.
    const std::pair<QAbstractButton*, int> typeButtons[]
        = { { m_topLevel, 1093 }, { m_subrequest, 1094 }, { m_waitForChildren, 1407 } };
    for (const auto& [button, id] : typeButtons)
        connect(button, &QAbstractButton::clicked, this, guarded(id, [this] {
            updateReadOnly();
            setModified();
        }));
    for (QRadioButton* method : { m_get, m_post })
        connect(method, &QRadioButton::clicked, this, [this] { setModified(); });
    markModifiedOnEdit(*this, { m_host, m_path, m_label, m_target }, { m_protocol }, {});
    // A subrequest has its host field disabled, so the focus goes to the label, which stays
    // editable.
    QLineEdit* focus = active ? m_host : m_label;
    focus->setFocus();
    focus->selectAll();
    return true;
}

// Label, method and the Type buttons are left enabled for a subrequest, so the user can still
// rename it or switch it back to Top Level, which frees the other fields again.
void RequestPropertiesDlg::updateReadOnly()
{
    const bool sub = m_subrequest->isChecked();
    for (QLineEdit* edit : { m_host, m_path }) {
        edit->setReadOnly(sub);
        edit->setEnabled(!sub);
    }
    m_protocol->setEnabled(!sub);
    m_target->setEnabled(!sub);
    m_waitForChildren->setEnabled(!sub);
    m_subrequestNote->setVisible(sub);
}

// Writes the disabled fields too; they still hold the loaded text or what was typed before the
// switch to Subrequest.
bool RequestPropertiesDlg::onApply()
{
    m_request.setHost(m_host->text().toStdWString());
    m_request.setPath(m_path->text().toStdWString());
    m_request.setTargetFrame(m_target->text().toStdWString());
    m_request.setProtocol(m_protocol->currentText().toStdWString());
    m_request.setLabel(m_label->text().toStdWString());
    // The Type choice is stored as the active flag: Top Level is active, Subrequest is not.
    m_request.setActive(m_topLevel->isChecked());
    if (m_post->isChecked() != m_shownPost)
        m_request.setDefaultMethod(m_post->isChecked() ? Request::METHOD_POST : Request::METHOD_GET);
    m_request.setWaitForSubRequests(m_waitForChildren->isChecked());
    return CBasePropertyPage::onApply();
}

} // namespace ostrel
