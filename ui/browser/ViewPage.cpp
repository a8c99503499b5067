/*
 * Turns what Qt WebEngine asks of a page (new windows, message boxes, file choices, certificate
 * errors, console output) into calls on the owning view, converting between Qt's strings and wide
 * strings on the way. The view decides and the page passes its answer back to the engine.
 * Exceptions from opening a popup or choosing files are logged and become an empty answer, so they
 * do not travel up into Qt.
 */
#include "ui/browser/ViewPage.h"

#include "ui/browser/CBrowserView.h"
#include "base/Logging.h"
#include "base/Text.h"

#include <QWebEngineCertificateError>

namespace ostrel {

namespace {

log4cpp::Category& viewPageLog = logCategory("ViewPage");

std::wstring originText(const QUrl& origin) { return origin.toString(QUrl::RemovePath).toStdWString(); }

} // namespace

ViewPage::ViewPage(CBrowserView& view, QObject* parent)
    : QWebEnginePage(parent)
    , m_view(view)
{
    // Without a host site: refused outright, whatever the error: a page that cannot prove who it
    // is never loads silently. The view tells its host, which shows why.
    connect(this, &QWebEnginePage::certificateError, this, [this](QWebEngineCertificateError error) {
        // A view with a host site leaves the answer to the site, which may ask the user.
        if (m_view.hostSite())
            return;
        logWarn(viewPageLog, L"Certificate error refused for %s: %s", error.url().toString().toStdWString(),
            error.description().toStdWString());
        // Rejected before the signal goes out, so directly connected slots run with the load
        // already refused.
        error.rejectCertificate();
        Q_EMIT m_view.certificateErrorRefused(error.url(), error.description());
    });
}

QWebEnginePage* ViewPage::createWindow(WebWindowType)
{
    try {
        return m_view.openPopup();
    } catch (const std::exception& error) {
        logWarn(viewPageLog, L"A new window of the page could not be opened: %s", error.what());
        // A null page tells the engine that no window was opened for the request.
        return nullptr;
    }
}

void ViewPage::javaScriptAlert(const QUrl& securityOrigin, const QString& text)
{
    (void)m_view.answerDialog({ PageDialogKind::Alert, text.toStdWString(), {}, originText(securityOrigin) });
}

bool ViewPage::javaScriptConfirm(const QUrl& securityOrigin, const QString& text)
{
    return m_view.answerDialog({ PageDialogKind::Confirm, text.toStdWString(), {}, originText(securityOrigin) })
        .accepted;
}

bool ViewPage::javaScriptPrompt(
    const QUrl& securityOrigin, const QString& text, const QString& defaultValue, QString* result)
{
    const PageDialogAnswer answer = m_view.answerDialog(
        { PageDialogKind::Prompt, text.toStdWString(), defaultValue.toStdWString(), originText(securityOrigin) });
    // The result is written only for an accepted prompt. After a refusal it stays untouched and
    // the false returned below makes the script's prompt() yield null.
    if (answer.accepted && result)
        *result = QString::fromStdWString(answer.value);
    return answer.accepted;
}

// The previously chosen names are ignored. An empty list means that nothing was selected, which is
// also the outcome of a failure.
QStringList ViewPage::chooseFiles(FileSelectionMode mode, const QStringList&, const QStringList& acceptedMimeTypes)
{
    try {
        std::vector<std::wstring> accepted;
        for (const QString& type : acceptedMimeTypes)
            accepted.push_back(type.toStdWString());
        QStringList files;
        // Only the open-multiple mode asks the view for several files; every other mode passes
        // false.
        for (const std::wstring& file : m_view.chooseFiles(mode == FileSelectionMode::FileSelectOpenMultiple, accepted))
            files.push_back(QString::fromStdWString(file));
        return files;
    } catch (const std::exception& error) {
        logWarn(viewPageLog, L"The files of the page's file input could not be chosen: %s", error.what());
        return {};
    }
}

void ViewPage::javaScriptConsoleMessage(
    JavaScriptConsoleMessageLevel, const QString& message, int line, const QString& source)
{
    // Tested first so that a page writing much to its console costs no string conversions while
    // debug logging is off. The message's own level is ignored.
    if (viewPageLog.isDebugEnabled())
        logDebug(viewPageLog, L"Console: %s (%s:%d)", message.toStdWString(), source.toStdWString(), line);
}

} // namespace ostrel
