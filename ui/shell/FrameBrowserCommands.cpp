/*
 * Supplies the window with the handlers of four commands around its browser and script.
 * registerCommands() hands them over through the window's own callback, and they run later against
 * the document, the recording and the browser pane, which are held by reference.
 */
#include "ui/shell/FrameBrowserCommands.h"

#include "app/shell/DocumentHints.h"
#include "app/shell/FormCaptureCommand.h"
#include "app/shell/TreeWalk.h"
#include "base/GenericException.h"
#include "core/engine/PlayDocument.h"
#include "core/engine/TestItem.h"
#include "ui/browser/BrowserBarDlg.h"
#include "ui/browser/CBrowserView.h"
#include "ui/shell/BrowserCookiesDlg.h"
#include "ui/shell/CommandTable.h"
#include "ui/shell/FrameBrowserPane.h"

#include <QToolBar>

#include <vector>

namespace ostrel {

using namespace commands;

FrameBrowserCommands::FrameBrowserCommands(
    QWidget& window, PlayDocument& document, RecordingHost& recording, FrameBrowserPane& browser)
    : QObject(&window)
    , m_window(window)
    , m_document(document)
    , m_recording(recording)
    , m_browser(browser)
{
}

void FrameBrowserCommands::registerCommands(const Register& on)
{
    // The address bar lives in a tool bar of its own: that bar is what shows and hides.
    const auto addressBar = [this] { return qobject_cast<QToolBar*>(m_browser.browserBar().parentWidget()); };
    on(
        BROWSER_BAR,
        [addressBar] {
            // isHidden() tells whether the bar itself was hidden, while isVisible() would also be
            // false whenever the window is not shown. The tick below uses the same test, so both
            // agree.
            if (QToolBar* bar = addressBar())
                bar->setVisible(bar->isHidden());
        },
        {},
        [addressBar] {
            QToolBar* bar = addressBar();
            return bar && !bar->isHidden();
        });
    on(COOKIES, [this] { showCookies(); }, {}, {});
    on(CAPTURE_FORM, [this] { static_cast<void>(FormCaptureCommand(m_document, m_recording).run()); }, {}, {});
    on(RELOAD_TEMPLATES, [this] { reloadTemplates(); }, {}, {});
}

void FrameBrowserCommands::showCookies()
{
    BrowserCookiesDlg dialog(&m_window, m_browser.view().getCookies());
    static_cast<void>(dialog.exec());
}

void FrameBrowserCommands::reloadTemplates()
{
    // The tests are collected first and bound afterwards, so the walk is over before any binding
    // changes.
    std::vector<TestItem*> bound;
    walkTree(*m_document.getScript(), [&](ScriptItem& item) {
        if (auto* test = dynamic_cast<TestItem*>(&item); test && !test->getTemplate().empty())
            bound.push_back(test);
    });
    for (TestItem* test : bound) {
        // Setting the same name changes nothing: unbinding first makes the template be read again.
        const std::wstring name = test->getTemplate();
        test->setTemplate({});
        test->setTemplate(name);
    }
    // Sent once after all tests are bound, so the views refresh a single time.
    m_document.updateViews(hints::GENERAL_REFRESH, nullptr);
}

} // namespace ostrel
