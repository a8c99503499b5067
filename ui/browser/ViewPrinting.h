#pragma once
// A page's print request (window.print()) in the view: the program's print dialog, titled
// "Print", opens for the page (window-modal, without a nested event loop) and prints the page
// when accepted. While the engine plays silently, or with the preference "Dismiss Print Dialogs"
// on, the view's tick presses Cancel on each print dialog that belongs to the program (an
// ancestor is the main window or the frame of one of the document's browsers), so a play never
// waits on one; the views' browses then count the dismissal as activity, not quiet time.
// GUI thread only.

#include <QObject>
#include <QPointer>

#include <memory>

class QPrinter;
class QPrintDialog;
class QWebEngineView;

namespace ostrel {

class CBrowserView;

class ViewPrinting : public QObject {
public:
    static const wchar_t* const DIALOG_TITLE; // "Print"

    // The view owns this object and the web widget; both outlive it.
    ViewPrinting(CBrowserView& view, QWebEngineView& web);
    ~ViewPrinting() override;

    // The tick's part: the program's print dialogs are dismissed when the document's preference or
    // a silent play asks for it. Answers how many were.
    int dismissDialogs();

private:
    void onPrintRequested();

    CBrowserView& m_view;
    QWebEngineView& m_web;
    std::unique_ptr<QPrinter> m_printer; // kept until the page's printing has finished
    QPointer<QPrintDialog> m_dialog;
};

} // namespace ostrel
