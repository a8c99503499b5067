#include "ui/toolkit/QtMessagePresenter.h"
#include "ui/toolkit/CSplashWnd.h"
#include "ui/toolkit/WindowHelpers.h"

#include <QApplication>
#include <QMetaObject>
#include <QPointer>
#include <QScopeGuard>
#include <QThread>

namespace ostrel {

QMessageBox::StandardButtons QtMessagePresenter::buttonsFor(unsigned long style)
{
    switch (style & MessageStyle::BUTTONS_MASK) {
    case MessageStyle::OK_CANCEL:
        return QMessageBox::Ok | QMessageBox::Cancel;
    case MessageStyle::ABORT_RETRY_IGNORE:
        return QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore;
    case MessageStyle::YES_NO_CANCEL:
        return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    case MessageStyle::YES_NO:
        return QMessageBox::Yes | QMessageBox::No;
    case MessageStyle::RETRY_CANCEL:
        return QMessageBox::Retry | QMessageBox::Cancel;
    default:
        return QMessageBox::Ok;
    }
}

QMessageBox::Icon QtMessagePresenter::iconFor(unsigned long style)
{
    switch (style & MessageStyle::ICON_MASK) {
    case MessageStyle::ICON_ERROR:
        return QMessageBox::Critical;
    case MessageStyle::ICON_QUESTION:
        return QMessageBox::Question;
    case MessageStyle::ICON_WARNING:
        return QMessageBox::Warning;
    case MessageStyle::ICON_INFORMATION:
        return QMessageBox::Information;
    default:
        return QMessageBox::NoIcon;
    }
}

int QtMessagePresenter::answerFor(QMessageBox::StandardButton button, unsigned long style)
{
    switch (button) {
    case QMessageBox::Ok:
        return IDOK;
    case QMessageBox::Cancel:
        return IDCANCEL;
    case QMessageBox::Abort:
        return IDABORT;
    case QMessageBox::Retry:
        return IDRETRY;
    case QMessageBox::Ignore:
        return IDIGNORE;
    case QMessageBox::Yes:
        return IDYES;
    case QMessageBox::No:
        return IDNO;
    default:
        // Closed without a button (Escape): Cancel where the box has one, else its only answer.
        if (buttonsFor(style) & QMessageBox::Cancel)
            return IDCANCEL;
        return (style & MessageStyle::BUTTONS_MASK) == MessageStyle::YES_NO ? IDNO : IDOK;
    }
}

int QtMessagePresenter::show(const std::wstring& text, unsigned long style)
{
    const auto ask = [&text, style] {
        // The splash would stay over the box and take its first press.
        CSplashWnd::hideSplashScreen();
        // On the heap: should its window go after all, the box goes with it, never a box of this
        // stack frame; it then answers as a box closed without a button.
        const QPointer<QMessageBox> box = new QMessageBox(iconFor(style), QApplication::applicationName(),
            QString::fromStdWString(text), buttonsFor(style), MiscUtils::dialogParent());
        const auto discard = qScopeGuard([&box] { delete box.data(); });
        const int pressed = box->exec();
        return answerFor(box ? static_cast<QMessageBox::StandardButton>(pressed) : QMessageBox::NoButton, style);
    };
    QCoreApplication* app = QCoreApplication::instance();
    if (!qobject_cast<QApplication*>(app))
        return IDOK; // no widgets without a QApplication: answer as a silent run would
    if (QThread::currentThread() == app->thread())
        return ask();
    int answer = IDCANCEL;
    QMetaObject::invokeMethod(
        app, [&answer, &ask] { answer = ask(); }, Qt::BlockingQueuedConnection);
    return answer;
}

} // namespace ostrel
