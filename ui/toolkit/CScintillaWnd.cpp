/*
 * Styles a Scintilla editor for one of two languages and runs its Ctrl+Space completion. The
 * constructor does all the styling; after that the key handler passes Ctrl+Space to
 * invokeCompletion, which cuts the current line at the caret, has it split into an expression and
 * the part already typed, takes words from a fixed list or from a script run in the browser, and
 * lets Scintilla show them. The browser and the completion frame are the shared state: the frame
 * is looked up in the browser held at that moment, so the browser has to be set first.
 */
#include "ui/toolkit/CScintillaWnd.h"
#include "core/browser/PageCapability.h"

#include "base/GenericException.h"
#include "base/Logging.h"
#include "base/Text.h"
#include "core/browser/Browser.h"
#include "core/browser/FrameFinder.h"
#include "core/browser/OperationResult.h"
#include "ui/toolkit/CDlgItemResizer.h"
#include "ui/toolkit/ScriptCompletion.h"

#include <QKeyEvent>

namespace ostrel {

namespace {

log4cpp::Category& cScintillaWndLog = logCategory("CScintillaWnd");

constexpr unsigned BLACK = 0x000000;
constexpr unsigned WHITE = 0xFFFFFF;
constexpr unsigned GREY = 0x808080;
constexpr unsigned GREEN = 0x008800;
// The highest byte is blue, so this is blue 0x80 with no green and no red.
constexpr unsigned NAVY = 0x800000; // colours are 0x00BBGGRR
constexpr unsigned BLUE = 0xFF0000;
constexpr int FONT_SIZE = 8;
constexpr const char* FONT = "Verdana";
// The longest line the completion looks at, as the editor has always read it.
constexpr int MAX_LINE = 512;

constexpr const char* SQL_KEYWORDS
    = "select SELECT from FROM DELETE delete WHERE where LIKE like sort SORTNULL null NOT not is IS and AND";
constexpr const char* JAVASCRIPT_KEYWORDS
    = "break case catch continue default do else for function if return throw try var while";

} // namespace

CScintillaWnd::CScintillaWnd(Language language, QWidget* parent)
    : QsciScintilla(parent)
{
    setObjectName(idcName(CONTROL_ID));
    setUtf8(true);
    applyStyling(language);
}

CScintillaWnd::~CScintillaWnd() = default;

void CScintillaWnd::applyStyling(Language language)
{
    // Margin 0 carries the line numbers in 23 pixels; margin 1 gets no width and so does not show.
    SendScintilla(SCI_SETMARGINTYPEN, 0, static_cast<long>(SC_MARGIN_NUMBER));
    SendScintilla(SCI_SETMARGINWIDTHN, 0, 23L);
    SendScintilla(SCI_SETMARGINWIDTHN, 1, 0L);
    // Only a starting width: setText replaces it with one worked out from the script.
    SendScintilla(SCI_SETSCROLLWIDTH, 200UL);
    const bool sql = language == Language::Sql;
    // JavaScript is coloured by Scintilla's C++ lexer, so the language shows only in the keyword
    // set handed over next.
    SendScintilla(SCI_SETLEXERLANGUAGE, 0UL, sql ? "sql" : "cpp");
    SendScintilla(SCI_SETKEYWORDS, 0UL, sql ? SQL_KEYWORDS : JAVASCRIPT_KEYWORDS);
    // The order matters: SCI_STYLECLEARALL copies STYLE_DEFAULT over every other style, so the
    // default is set before it and the lexer's styles after it. A style set earlier would be lost,
    // and one set later without size or font keeps the 8 point Verdana given here.
    setStyle(STYLE_DEFAULT, BLACK, false, false, WHITE, FONT_SIZE, FONT);
    SendScintilla(SCI_STYLECLEARALL);
    // Lexer styles of the cpp and sql lexers: 0 default, 1 and 2 comments, 3 doc comment (sql:
    // number), 4 number, 6 string, 7 character (sql: word), 10 operator, 11 identifier,
    // 17 doc-comment key word.
    setStyle(0, BLACK, false, false, WHITE, FONT_SIZE, FONT);
    if (sql) {
        setStyle(10, GREY, false, false);
        setStyle(7, BLUE, false, true);
        setStyle(4, GREY, false, false);
        setStyle(1, GREEN, false, false);
        setStyle(2, GREEN, false, false);
        setStyle(11, NAVY, false, false);
        setStyle(6, BLUE, false, true);
        setStyle(3, BLACK, true, false);
    } else {
        setStyle(4, GREY, false, false);
        setStyle(1, GREEN, false, false);
        setStyle(2, GREEN, false, false);
        setStyle(3, GREEN, false, false);
        setStyle(11, NAVY, true, false);
        setStyle(6, BLUE, false, true);
        setStyle(17, BLACK, true, false);
    }
}

void CScintillaWnd::setStyle(
    int style, unsigned foreground, bool bold, bool italic, unsigned background, int size, const char* font)
{
    const auto id = static_cast<unsigned long>(style);
    SendScintilla(SCI_STYLESETFORE, id, static_cast<long>(foreground));
    SendScintilla(SCI_STYLESETBACK, id, static_cast<long>(background));
    if (bold)
        SendScintilla(SCI_STYLESETBOLD, id, 1L);
    if (italic)
        SendScintilla(SCI_STYLESETITALIC, id, 1L);
    if (size > 0)
        SendScintilla(SCI_STYLESETSIZE, id, static_cast<long>(size));
    if (font)
        SendScintilla(SCI_STYLESETFONT, id, font);
}

std::wstring CScintillaWnd::getText() const { return text().toStdWString(); }

void CScintillaWnd::setText(const std::wstring& script)
{
    QsciScintilla::setText(QString::fromStdWString(script));
    SendScintilla(SCI_SETSCROLLWIDTH, static_cast<unsigned long>(scriptcompletion::scrollWidth(script)));
}

std::wstring CScintillaWnd::getSelectedText() const { return selectedText().toStdWString(); }

void CScintillaWnd::setCompletionFrame(const std::wstring& frameName)
{
    // Cleared before the lookup, so that an empty name, no browser, no top frame, no match or a
    // thrown GenericException all leave completions in the top document instead of in the frame
    // chosen before.
    m_completionFrame.reset();
    if (!m_browser || frameName.empty())
        return;
    try {
        std::optional<FrameId> frame;
        if (const std::optional<FrameId> top
            = m_browser->require<PageCapability>(BrowserCapability::Elements).getTopFrame())
            frame = FrameFinder(frameName).search(
                m_browser->require<PageCapability>(BrowserCapability::Elements).getFrames(), *top);
        // The id is kept and not looked up again by name, so following a change of the page's
        // frames takes another call.
        if (frame)
            m_completionFrame = frame->value;
        if (!m_completionFrame)
            logInfo(cScintillaWndLog, L"Unable to locate frame %s for editor completion", frameName);
    } catch (const GenericException& error) {
        logInfo(cScintillaWndLog, L"Error while setting completion frame for editor: %s", error.getMessage());
    }
}

void CScintillaWnd::keyPressEvent(QKeyEvent* event)
{
    // Ctrl+Space never reaches the editor itself: it would insert a blank.
    if (event->key() == Qt::Key_Space && (event->modifiers() & Qt::ControlModifier)) {
        event->accept();
        invokeCompletion();
        return;
    }
    QsciScintilla::keyPressEvent(event);
}

// Expressions that fixedWords knows are answered without asking the page. The rest needs m_browser
// to be set, which invokeCompletion checks before it calls. An empty answer means that no list is
// shown.
std::wstring CScintillaWnd::findCompletions(const std::wstring& expression)
{
    if (const auto words = scriptcompletion::fixedWords(expression))
        return std::wstring(*words);
    try {
        const std::shared_ptr<OperationResult> result
            = m_browser->require<PageCapability>(BrowserCapability::Scripts)
                  .executeScriptCommand(scriptcompletion::completionScript(expression),
                      FrameId { m_completionFrame.value_or(std::string()) });
        // A null result or any status but 0 counts as no completions, just like a thrown
        // GenericException.
        if (result && result->getStatus() == 0)
            return result->getOutput();
    } catch (const GenericException& error) {
        logInfo(cScintillaWndLog, L"Unable to ask the page for completions: %s", error.getMessage());
    }
    return {};
}

void CScintillaWnd::invokeCompletion()
{
    logInfo(cScintillaWndLog, L"Ctrl-Space pressed.  Invoking auto-completion");
    if (!m_browser)
        return;
    int line = 0;
    int index = 0;
    getCursorPosition(&line, &index);
    // The cursor index counts characters, so it can cut the QString directly: with the caret at
    // index 5 only the first 5 characters are looked at, and the text behind the caret plays no
    // part.
    const std::wstring lineToCaret = text(line).left(std::min(index, MAX_LINE)).toStdWString();
    const scriptcompletion::Target target = scriptcompletion::findTarget(lineToCaret);
    logInfo(cScintillaWndLog, L"autocomplete invoked at pos %d with %d trailing chars in line [%s]", index,
        target.typed, target.expression);
    const std::wstring words = findCompletions(target.expression);
    if (words.empty())
        return;
    SendScintilla(SCI_AUTOCSETSEPARATOR, static_cast<unsigned long>(' '));
    // The fixed lists mix cases (Math's constants): the component finds what is typed only in a
    // list it has sorted itself.
    SendScintilla(SCI_AUTOCSETORDER, static_cast<unsigned long>(SC_ORDER_PERFORMSORT));
    // The typed count tells Scintilla how much of the word already stands before the caret: with
    // 3, those 3 characters select the entry in the list and are replaced by the word picked.
    // Separator and order are set beforehand because the list is built in this call.
    SendScintilla(SCI_AUTOCSHOW, static_cast<unsigned long>(target.typed), toUtf8(words).c_str());
}

} // namespace ostrel
