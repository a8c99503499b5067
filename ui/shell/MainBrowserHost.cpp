/*
 * Serves the browser view's requests by passing them on to the view itself, to the status line
 * callback or to a message box. The certificate question is a replaceable function whose answer is
 * awaited, whereas the menu and the error box let the caller go on before the user has dealt with
 * them.
 */
#include "ui/shell/MainBrowserHost.h"
#include "ui/browser/CBrowserView.h"

#include "core/model/MessagePresenter.h"
#include "core/model/MiscUtils.h"

#include <QMenu>
#include <QMessageBox>
#include <QTimer>
#include <QWebEngineContextMenuRequest>
#include <QWebEngineView>

namespace ostrel {

MainBrowserHost::MainBrowserHost(COstrelDoc& document, CBrowserView& view, StatusLine statusLine)
    : m_document(document)
    , m_view(view)
    , m_statusLine(std::move(statusLine))
{
    m_certificateQuestion = [this](const QUrl& url, const QString& description) {
        const QString text = QObject::tr("The certificate of %1 failed its checks:\n\n%2\n\nShow the page anyway?")
                                 .arg(url.toString(), description);
        // No is the default button, so Enter pressed at once refuses the page.
        return QMessageBox::warning(
                   &m_view, QObject::tr("Certificate Error"), text, QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
            == QMessageBox::Yes;
    };
}

std::shared_ptr<BrowseContext> MainBrowserHost::getCurrentBrowseContext() { return m_view.getBrowseContext(); }

void MainBrowserHost::onShowContextMenu(const QWebEngineContextMenuRequest& request)
{
    QWebEngineView* web = m_view.webView();
    if (!web)
        return;
    // The browser's own menu; it deletes itself once closed.
    QMenu* menu = web->createStandardContextMenu();
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // The request's position is relative to the web view, while popup takes screen coordinates.
    menu->popup(web->mapToGlobal(request.position()));
}

void MainBrowserHost::onGetHostInfo(QWebEngineSettings&) { }

void MainBrowserHost::showStatusText(const QString& text)
{
    if (m_statusLine)
        m_statusLine(text);
}

void MainBrowserHost::showScriptErrorBox(const QString& text)
{
    // The text is copied because the reference may be gone when the timer fires; with m_view as
    // context, nothing is shown if the view has been destroyed by then.
    QTimer::singleShot(0, &m_view, [message = text.toStdWString()] {
        static_cast<void>(MiscUtils::showMessage(message, MessageStyle::OK | MessageStyle::ICON_WARNING));
    });
}

bool MainBrowserHost::askCertificateError(const QUrl& url, const QString& description)
{
    // Without a question set, the answer is no.
    return m_certificateQuestion && m_certificateQuestion(url, description);
}

} // namespace ostrel
