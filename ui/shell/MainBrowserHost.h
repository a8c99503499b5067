#pragma once
// What the main window gives the host site of its browser view: the document and the view's
// browse, the status line, the script-error box and the certificate question. The error box is
// shown after the page's event has been handled, never from inside it: the view may be waiting
// for its page at that moment. GUI thread only.

#include "ui/browser/DocHostView.h"

#include <QPointer>
#include <QWidget>

#include <functional>

namespace ostrel {

class CBrowserView;

class MainBrowserHost : public DocHostView {
public:
    // Whether to show a page despite its certificate problem.
    using CertificateQuestion = std::function<bool(const QUrl& url, const QString& description)>;
    using StatusLine = std::function<void(const QString& text)>;

    // `document` and `view` must outlive the host.
    MainBrowserHost(COstrelDoc& document, CBrowserView& view, StatusLine statusLine);

    [[nodiscard]] COstrelDoc* getHostDocument() override { return &m_document; }
    [[nodiscard]] std::shared_ptr<BrowseContext> getCurrentBrowseContext() override;
    void onShowContextMenu(const QWebEngineContextMenuRequest& request) override;
    void onGetHostInfo(QWebEngineSettings& settings) override;
    void showStatusText(const QString& text) override;
    void showScriptErrorBox(const QString& text) override;
    [[nodiscard]] bool askCertificateError(const QUrl& url, const QString& description) override;

    // Replaces the question (a dialog by default).
    void setCertificateQuestion(CertificateQuestion question) { m_certificateQuestion = std::move(question); }

private:
    COstrelDoc& m_document;
    CBrowserView& m_view;
    StatusLine m_statusLine;
    CertificateQuestion m_certificateQuestion;
};

} // namespace ostrel
