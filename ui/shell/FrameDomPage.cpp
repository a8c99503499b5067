#include "ui/shell/FrameDomPage.h"

#include "ui/browser/CBrowserView.h"
#include "app/shell/DocumentHints.h"
#include "app/shell/ConsoleScriptCommand.h"
#include "app/shell/DomFormPopulatorCommand.h"
#include "app/shell/DomNavigationCommand.h"
#include "ui/dom/DomConsole.h"
#include "ui/toolkit/CScintillaWnd.h"
#include "ui/dom/DomFormView.h"
#include "ui/shell/FrameViews.h"
#include "ui/shell/EditorHost.h"

#include <QPointer>
#include <Qsci/qsciscintilla.h>
#include <QWebEngineView>

namespace ostrel {

namespace {

// The DOM view over one browser view of the window: its commands act on the window's document,
// and its console's text is kept by the browser view, for the next pane over it.
CDomFormView* makeDomView(PlayDocument& document, RecordingHost& recording, EditorHost& editor, FrameViews& views,
    settings::Settings& settings, std::function<bool()> gate, CBrowserView& inspected, QWidget& parent)
{
    // Null once the view has gone (the window closes its browser first).
    QPointer<CBrowserView> browser(&inspected);
    auto* view = new CDomFormView(
        settings, [browser]() -> Browser* { return browser.data(); }, std::move(gate), &parent);
    view->setNavigationAdder([&document, &recording](Browser& page, const DomPlace& place) {
        static_cast<void>(DomNavigationCommand::run(document, recording, page, place));
    });
    view->setFormPopulatorAdder([&document, &recording](Browser& page, const DomPlace& form) {
        static_cast<void>(DomFormPopulatorCommand::run(document, recording, page, form));
    });
    view->setContentShower([&editor](const std::string& content, const std::wstring& extension) {
        static_cast<void>(editor.showContent(content, extension));
    });
    view->setPageWidget(
        [browser]() -> QWidget* { return browser ? static_cast<QWidget*>(browser->webView()) : nullptr; });
    view->console().setScriptAdder([&document, &recording](ConsoleScriptCommand::Kind kind, const std::wstring& script,
                                       const std::wstring& frameName) {
        static_cast<void>(ConsoleScriptCommand::run(document, recording, kind, script, frameName));
    });
    view->console().setConsoleScript(inspected.getConsoleScript());
    QObject::connect(&view->console().editor(), &QsciScintilla::textChanged, view, [browser, view] {
        if (browser)
            browser->setConsoleScript(view->console().getConsoleScript());
    });
    views.addUpdateReceiver(*view, [view](long hint, Persistent*) { view->onViewHint(hint); });
    // A page the tester browsed to is a page change too, as one a play or a recording loaded.
    if (QWebEngineView* web = inspected.webView())
        QObject::connect(web, &QWebEngineView::loadFinished, view, [view] { view->onViewHint(hints::PAGE_CHANGED); });
    return view;
}

} // namespace

QWidget* makeDomPage(PlayDocument& document, RecordingHost& recording, EditorHost& editor, FrameViews& views,
    settings::Settings& settings, std::function<bool()> gate, CBrowserView& inspected, QWidget& parent)
{
    CDomFormView* view = makeDomView(document, recording, editor, views, settings, std::move(gate), inspected, parent);
    view->setObjectName(QStringLiteral("DomView"));
    return view;
}

QWidget* makePopupDomPane(PlayDocument& document, RecordingHost& recording, EditorHost& editor, FrameViews& views,
    settings::Settings& settings, std::function<bool()> gate, CBrowserView& popup, QWidget& parent)
{
    CDomFormView* view = makeDomView(document, recording, editor, views, settings, std::move(gate), popup, parent);
    // Its first build: the page is there already.
    view->onViewHint(hints::PAGE_CHANGED);
    return view;
}

} // namespace ostrel
