#pragma once
// The page of an embedded browser view: hands the page's message boxes and new windows to its
// view, so that every alert, confirm and prompt is answered by our code, and refuses certificate
// errors (logged) instead of letting a page through on a certificate nobody checked.
//
// Threads: the GUI thread only.

#include <QWebEnginePage>

namespace ostrel {

class CBrowserView;

class ViewPage : public QWebEnginePage {
    Q_OBJECT
public:
    // The view outlives its page (the page is its web widget's child).
    ViewPage(CBrowserView& view, QObject* parent);

protected:
    QWebEnginePage* createWindow(WebWindowType type) override;
    void javaScriptAlert(const QUrl& securityOrigin, const QString& text) override;
    bool javaScriptConfirm(const QUrl& securityOrigin, const QString& text) override;
    bool javaScriptPrompt(
        const QUrl& securityOrigin, const QString& text, const QString& defaultValue, QString* result) override;
    void javaScriptConsoleMessage(
        JavaScriptConsoleMessageLevel level, const QString& message, int line, const QString& source) override;
    // The view asks the user (through its chooser) and keeps the choice for the recorder.
    QStringList chooseFiles(
        FileSelectionMode mode, const QStringList& oldFiles, const QStringList& acceptedMimeTypes) override;

private:
    CBrowserView& m_view;
};

} // namespace ostrel
