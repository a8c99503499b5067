#include "ui/shell/FramePreferences.h"

#include "app/loadtest/LoadTestContext.h"
#include "app/shell/DocumentHints.h"
#include "app/shell/Preferences.h"
#include "core/model/ScriptDocument.h"
#include "ui/browser/BrowserBarDlg.h"
#include "ui/browser/CBrowserView.h"
#include "ui/shell/FrameBrowserPane.h"
#include "ui/shell/PreferenceSheet.h"
#include "ui/shell/ViewContentControl.h"
#include "ui/toolkit/CUrlCombo.h"

#include <QWebEnginePage>
#include <QWebEngineView>

namespace ostrel {

FramePreferences::FramePreferences(QWidget& window, ScriptDocument& document, FrameBrowserPane& browser,
    Preferences& preferences, BuiltInVariables* builtIns)
    : m_window(window)
    , m_document(document)
    , m_browser(browser)
    , m_preferences(preferences)
    , m_builtIns(builtIns)
{
}

void FramePreferences::show(const std::wstring& startPage)
{
    ScriptDocument& document = m_document;
    PreferenceSheetHooks hooks;
    hooks.activeDocument = [&document] { return &document; };
    hooks.developerSettingsApplied = [&document] { document.updateViews(hints::PREFERENCES_CHANGED, nullptr); };
    // A new port closes the running listener's at once and listens on the new one.
    hooks.listenerPortChanged = [&document] {
        if (LoadTestContext* context = LoadTestContext::find(&document))
            context->restartListener();
    };
    // "Clear History" of the "General" page: the address bar's list and the files behind it.
    hooks.clearHistory = [this] { m_browser.browserBar().getCombo().clearHistory(); };
    // The "Playing" page's download control reaches the views at once. Its dialog settings need
    // nothing here: the views read "Javascript Error Dialogs" at each error, and show no
    // security or print dialogs of their own to suppress.
    hooks.playingApplied
        = [this] { ViewContentControl::apply(*m_browser.view().webView()->page()->profile(), m_preferences); };
    static_cast<void>(PreferenceSheet::run(m_preferences, m_builtIns, std::move(hooks), &m_window, startPage));
    document.updateViews(hints::VARIABLE_VALUE_SET, nullptr);
}

} // namespace ostrel
