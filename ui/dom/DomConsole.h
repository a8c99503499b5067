#pragma once
// The script console of the page's "DOM/Script" pane: an editor whose text runs in the page, in
// the frame chosen in the pane's "Frame" box. Execute runs the whole text with plug-in access;
// View shows what the selected expression (or the whole text) yields as an alert of the page;
// the third button adds the text to the script as a JScript item or a JScript check. The text
// stays with the pane while it is closed. GUI thread only.

#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#ifndef Q_MOC_RUN
#include "app/shell/ConsoleScriptCommand.h"
#include "core/browser/BrowserHandles.h"
#endif

class QPushButton;
class QToolButton;

namespace log4cpp {
class Category;
}

namespace ostrel {

class Browser;
class CScintillaWnd;

class DomConsole : public QWidget {
    Q_OBJECT
public:
    static constexpr std::wstring_view EXECUTE = L"E&xecute";
    static constexpr std::wstring_view VIEW = L"V&iew";
    static constexpr std::wstring_view EXECUTE_TIP = L"Execute window contents (alt+x)";
    static constexpr std::wstring_view VIEW_TIP
        = L"Evaluate and view the contents of the window or selected expression (alt+i)";
    static constexpr std::wstring_view JSCRIPT_ITEM = L"JScript Item";
    static constexpr std::wstring_view JSCRIPT_CHECK = L"JScript Check";

    // Where the console's text runs: the browser (null: none) and the frame of the pane's chosen
    // entry (none selected: no browser), with that frame's window name (empty for the top window).
    struct Target {
        Browser* browser = nullptr;
        FrameId frame;
        std::wstring frameName;
    };
    using TargetSource = std::function<Target()>;
    // Whether a page call may start now (no browser call under way).
    using CallGate = std::function<bool()>;
    // Adds the text to the script ("JScript Item", "JScript Check").
    using ScriptAdder = std::function<void(
        ConsoleScriptCommand::Kind kind, const std::wstring& script, const std::wstring& frameName)>;

    DomConsole(TargetSource target, CallGate gate, QWidget* parent = nullptr);
    ~DomConsole() override;

    void setScriptAdder(ScriptAdder adder) { m_addScript = std::move(adder); }
    [[nodiscard]] std::wstring getConsoleScript() const;
    void setConsoleScript(const std::wstring& text);
    [[nodiscard]] CScintillaWnd& editor() const { return *m_editor; }
    [[nodiscard]] QPushButton& executeButton() const { return *m_execute; }
    [[nodiscard]] QPushButton& viewButton() const { return *m_view; }
    [[nodiscard]] QToolButton& addButton() const { return *m_add; }

    // The buttons' commands.
    void execute();
    void view();
    // The menu of the third button ("No script entered ..." when the text is blank).
    void showAddMenu();
    void addToScript(ConsoleScriptCommand::Kind kind);

    static log4cpp::Category& log;

private:
    // The target when a page call may start; none (logged) otherwise.
    [[nodiscard]] std::optional<Target> callableTarget() const;

    TargetSource m_target;
    CallGate m_gate;
    ScriptAdder m_addScript;
    CScintillaWnd* m_editor = nullptr;
    QPushButton* m_execute = nullptr;
    QPushButton* m_view = nullptr;
    QToolButton* m_add = nullptr;
};

} // namespace ostrel
