/*
 * Runs or evaluates the editor's text in a frame of the page, or hands it on to be added to the
 * script. Running and viewing both go through callableTarget, which asks the owner for browser and
 * frame at that moment and refuses while the gate is closed. Adding to the script takes only the
 * frame's name from the target and does not ask the gate. The buttons wrap their commands in
 * runGuarded; a direct caller of the public commands gets no such wrapper.
 */
#include "ui/dom/DomConsole.h"

#include "base/GenericException.h"
#include "base/Logging.h"
#include "base/Text.h"
#include "core/browser/Browser.h"
#include "core/browser/PageCapability.h"
#include "core/model/MessagePresenter.h"
#include "core/model/MiscUtils.h"
#include "ui/toolkit/CScintillaWnd.h"
#include "ui/toolkit/ExceptionGuard.h"
#include "ui/toolkit/QtText.h"

#include <QCursor>
#include <QHBoxLayout>
#include <QMenu>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace ostrel {

// The same category name as CDomFormView's, so both write to one log.
log4cpp::Category& DomConsole::log = logCategory("CDomFormView");

namespace {

constexpr int CONSOLE_EVENT_COMMAND = 0;

// The browser's plug-in flag on while the tester's own script runs, off again however it ends.
class PluginAccess {
public:
    explicit PluginAccess(Browser& browser)
        : m_browser(browser)
    {
        m_browser.setPlugin(true);
    }
    // A copy's destructor would switch the flag off while the script still runs.
    PluginAccess(const PluginAccess&) = delete;
    PluginAccess& operator=(const PluginAccess&) = delete;
    ~PluginAccess() { m_browser.setPlugin(false); }

private:
    Browser& m_browser;
};

} // namespace

DomConsole::DomConsole(TargetSource target, CallGate gate, QWidget* parent)
    : QWidget(parent)
    , m_target(std::move(target))
    , m_gate(std::move(gate))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* buttons = new QHBoxLayout;
    m_execute = new QPushButton(toQString(EXECUTE), this);
    m_execute->setObjectName(QStringLiteral("ConsoleExecute"));
    m_execute->setToolTip(toQString(EXECUTE_TIP));
    m_view = new QPushButton(toQString(VIEW), this);
    m_view->setObjectName(QStringLiteral("ConsoleView"));
    m_view->setToolTip(toQString(VIEW_TIP));
    m_add = new QToolButton(this);
    m_add->setObjectName(QStringLiteral("ConsoleAddToScript"));
    m_add->setIcon(style()->standardIcon(QStyle::SP_FileDialogNewFolder));
    buttons->addWidget(m_execute);
    buttons->addWidget(m_view);
    buttons->addWidget(m_add);
    buttons->addStretch(1);
    layout->addLayout(buttons);
    m_editor = new CScintillaWnd(CScintillaWnd::Language::JavaScript, this);
    m_editor->setObjectName(QStringLiteral("ScriptConsole"));
    layout->addWidget(m_editor, 1);
    connect(m_execute, &QPushButton::clicked, this,
        [this] { runGuarded(log, CONSOLE_EVENT_COMMAND, [this] { execute(); }); });
    connect(
        m_view, &QPushButton::clicked, this, [this] { runGuarded(log, CONSOLE_EVENT_COMMAND, [this] { view(); }); });
    connect(m_add, &QToolButton::clicked, this,
        [this] { runGuarded(log, CONSOLE_EVENT_COMMAND, [this] { showAddMenu(); }); });
}

DomConsole::~DomConsole() = default;

std::wstring DomConsole::getConsoleScript() const { return m_editor->getText(); }

void DomConsole::setConsoleScript(const std::wstring& text) { m_editor->setText(text); }

std::optional<DomConsole::Target> DomConsole::callableTarget() const
{
    // Asked anew for each command, so a frame or browser changed since the last one is picked up.
    // A missing source counts as no browser and a missing gate as an open one.
    Target target = m_target ? m_target() : Target {};
    if (!target.browser)
        return std::nullopt;
    // Never inside another call to the page: the engine or the view may be waiting on one.
    if (m_gate && !m_gate()) {
        logWarn(log, L"The page is busy: the console's script was not run");
        return std::nullopt;
    }
    return target;
}

void DomConsole::execute()
{
    const std::optional<Target> target = callableTarget();
    if (!target)
        return;
    logDebug(log, L"Executing script in document %s", fromUtf8(target->frame.value));
    // Lives to the end of the function, so the flag covers the whole call and drops even when
    // require or executeScript throws.
    const PluginAccess access(*target->browser);
    target->browser->require<PageCapability>(BrowserCapability::Scripts)
        .executeScript(getConsoleScript(), target->frame);
}

void DomConsole::view()
{
    const std::optional<Target> target = callableTarget();
    if (!target)
        return;
    // The selection wins over the whole text, so a single expression can be viewed out of a longer
    // script.
    std::wstring text = m_editor->getSelectedText();
    if (text.empty())
        text = getConsoleScript();
    // The text goes inside String( ), where a closing semicolon would be a syntax error. Blanks go
    // first so that the semicolon behind them is found: "document.title; " is evaluated as
    // String(document.title).
    while (
        !text.empty() && (text.back() == L' ' || text.back() == L'\t' || text.back() == L'\r' || text.back() == L'\n'))
        text.pop_back();
    if (!text.empty() && text.back() == L';')
        text.pop_back();
    // The value as the page's alert would show it (String(value)), but shown by the program: an
    // alert the page raised would be recorded into the script while recording is on.
    std::wstring shown;
    // A failed evaluation is an answer too: its message appears in the same box as a value would.
    // No value at all shows as an empty text.
    try {
        const std::optional<std::wstring> value = target->browser->require<PageCapability>(BrowserCapability::Scripts)
                                                      .evaluateText(target->frame, L"String(" + text + L")");
        shown = value.value_or(L"");
    } catch (const GenericException& error) {
        shown = error.getMessage();
    }
    static_cast<void>(MiscUtils::showMessage(shown, MessageStyle::OK | MessageStyle::ICON_INFORMATION));
}

void DomConsole::showAddMenu()
{
    if (!ConsoleScriptCommand::hasScript(getConsoleScript())) {
        static_cast<void>(MiscUtils::showMessage(
            std::wstring(ConsoleScriptCommand::NO_SCRIPT), MessageStyle::OK | MessageStyle::ICON_WARNING));
        return;
    }
    QMenu menu(this);
    QAction* item = menu.addAction(toQString(JSCRIPT_ITEM));
    QAction* check = menu.addAction(toQString(JSCRIPT_CHECK));
    // Null when the menu is dismissed, which matches neither action, so nothing is added.
    QAction* chosen = menu.exec(QCursor::pos());
    if (chosen == item)
        addToScript(ConsoleScriptCommand::Kind::Item);
    else if (chosen == check)
        addToScript(ConsoleScriptCommand::Kind::Check);
}

void DomConsole::addToScript(ConsoleScriptCommand::Kind kind)
{
    // Only the frame's name is used, so a target without a browser does not stop the text from
    // being added. Without an adder the command does nothing.
    const Target target = m_target ? m_target() : Target {};
    if (m_addScript)
        m_addScript(kind, getConsoleScript(), target.frameName);
}

} // namespace ostrel
