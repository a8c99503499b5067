// The script editor: which expression Ctrl+Space completes (a pure walk over the line), the fixed
// word lists, the page query for any other expression, the styling and the scroll width.
#include "core/browser/OperationResult.h"
#include "tests/support/FakeBrowser.h"
#include "tests/ui/toolkit/ToolkitTestSupport.h"
#include "ui/toolkit/CScintillaWnd.h"
#include "ui/toolkit/ScriptCompletion.h"

#include <QKeyEvent>

#include <gtest/gtest.h>

using namespace ostrel;
using namespace ostrel::test;
namespace completion = ostrel::scriptcompletion;

// Every row feeds a line up to the caret to findTarget and expects two things: the expression to
// complete and how many characters were already typed after the last dot. For "y = arr[i.j].le"
// the last dot is the one before "le", so typed is 2; the walk back then takes the bracketed index
// whole and stops at the blank, leaving "arr[i.j]".
TEST(ScriptCompletion, TargetIsTheExpressionBeforeTheLastDotWalkedBackToItsStart)
{
    // When nothing usable stands before the dot, or there is no dot, the target falls back to
    // "window". An earlier dot belongs to the target: "a=b.c.d" gives "b.c" with 1 typed
    // character, since the walk ends at "=".
    const struct {
        const wchar_t* line;
        const wchar_t* target;
        std::size_t typed;
    } cases[] = {
        { L"", L"window", 0 },
        { L"var x = 1", L"window", 0 }, // no dot: the window itself
        { L"ostrel.", L"ostrel", 0 },
        { L"  Math.ab", L"Math", 2 },
        { L"x = foo(a.b).", L"foo(a.b)", 0 }, // the call whole, its argument's dot included
        { L"y = arr[i.j].le", L"arr[i.j]", 2 },
        { L"total = items[2].", L"items[2]", 0 }, // the blank before the name stops the walk
        { L"a=b.c.d", L"b.c", 1 },
        { L"if(document.forms", L"document", 5 }, // an open "(" ends the walk
        { L"f(x)[0].", L"f(x)[0]", 0 },
        { L"list[(a+b)].", L"list[(a+b)]", 0 }, // stop characters inside brackets do not stop it
        { L"q = !window.document.", L"window.document", 0 },
        { L"s = 'text'.", L"window", 0 }, // the quote stops it at once: nothing is left
        { L"  .x", L"window", 1 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(toUtf8(c.line));
        // Target is compared as a whole, so a right expression with a wrong typed count fails too.
        EXPECT_EQ(completion::findTarget(c.line), (completion::Target { c.target, c.typed }));
    }
}

TEST(ScriptCompletion, FixedWordsQueryScriptAndScrollWidth)
{
    // value_or puts in a text that cannot match, so a missing list shows up as a failed comparison
    // and not as the reading of an empty optional.
    EXPECT_EQ(completion::fixedWords(L"Date").value_or(L"-"), L"parse UTC");
    EXPECT_TRUE(completion::fixedWords(L"Math").value_or(L"").starts_with(L"abs acos asin atan atan2 ceil cos E "));
    EXPECT_TRUE(completion::fixedWords(L"ostrel").value_or(L"").ends_with(L"record version progress"));
    // "window" has no fixed list, which is what sends it to the page query. The lookup is
    // case-sensitive: "Math" is known and "math" is not.
    EXPECT_FALSE(completion::fixedWords(L"window"));
    EXPECT_FALSE(completion::fixedWords(L"math"));

    // The script puts the expression in as it stands and reports through ostrel.result: code 0
    // with the words, or code 1 with an empty text from the catch block. The editor test further
    // down feeds back both codes.
    const std::wstring script = completion::completionScript(L"document.forms[0]");
    EXPECT_TRUE(script.starts_with(L"try {var _x = document.forms[0];var output = '';\n")) << toUtf8(script);
    EXPECT_TRUE(script.ends_with(L"ostrel.result('getCompletions', 0, output);\n} catch(e){ "
                                 L"ostrel.result('getCompletions', 1, ''); }"));

    // The width is 8 per character of the longest line, but at least 200: 30 characters give 240,
    // while 10 would give 80 and are raised to 200. The last row proves that a lone "\r" ends a
    // line: its parts of 25 and 10 characters give 200, where 36 characters in one line would give
    // 288.
    const struct {
        const wchar_t* text;
        int width;
    } widths[] = {
        { L"", 200 },
        { L"0123456789", 200 },
        { L"012345678901234567890123456789", 240 },
        { L"short\r\n012345678901234567890123456789\nx", 240 },
        { L"0123456789012345678901234\r0123456789", 200 },
    };
    for (const auto& w : widths) {
        SCOPED_TRACE(toUtf8(w.text));
        EXPECT_EQ(completion::scrollWidth(w.text), w.width);
    }
}

TEST(ScriptEditor, StylesJavaScriptAndSqlAsTheirTablesSay)
{
    // Qt allows no widget before the application object exists, so this call has to come first.
    application();
    CScintillaWnd javascript(CScintillaWnd::Language::JavaScript);
    EXPECT_EQ(javascript.SendScintilla(QsciScintillaBase::SCI_GETLEXER), QsciScintillaBase::SCLEX_CPP);
    EXPECT_EQ(javascript.SendScintilla(QsciScintillaBase::SCI_GETMARGINTYPEN, 0UL),
        static_cast<long>(QsciScintillaBase::SC_MARGIN_NUMBER));
    // Margin 0 carries the line numbers; margin 1 is hidden by its width of 0.
    EXPECT_EQ(javascript.SendScintilla(QsciScintillaBase::SCI_GETMARGINWIDTHN, 0UL), 23);
    EXPECT_EQ(javascript.SendScintilla(QsciScintillaBase::SCI_GETMARGINWIDTHN, 1UL), 0);
    CScintillaWnd sql(CScintillaWnd::Language::Sql);
    EXPECT_EQ(sql.SendScintilla(QsciScintillaBase::SCI_GETLEXER), QsciScintillaBase::SCLEX_SQL);

    // Scintilla writes colours as 0xBBGGRR, so 0xFF0000 is blue and not red. Style numbers belong
    // to their lexer: 3 is a doc comment in JavaScript but a number in SQL, which is why each row
    // names its editor.
    const struct {
        const char* label;
        CScintillaWnd& editor;
        unsigned long style;
        long foreground;
        bool bold;
        bool italic;
    } styles[] = {
        { "js default", javascript, 0, 0x000000, false, false },
        { "js number", javascript, 4, 0x808080, false, false },
        { "js doc comment", javascript, 3, 0x008800, false, false },
        { "js identifier", javascript, 11, 0x800000, true, false },
        { "js string", javascript, 6, 0xFF0000, false, true },
        { "js doc key word", javascript, 17, 0x000000, true, false },
        { "sql operator", sql, 10, 0x808080, false, false },
        { "sql word", sql, 7, 0xFF0000, false, true },
        { "sql number", sql, 3, 0x000000, true, false },
        { "sql identifier", sql, 11, 0x800000, false, false },
    };
    for (const auto& s : styles) {
        SCOPED_TRACE(s.label);
        EXPECT_EQ(s.editor.SendScintilla(QsciScintillaBase::SCI_STYLEGETFORE, s.style), s.foreground);
        EXPECT_EQ(s.editor.SendScintilla(QsciScintillaBase::SCI_STYLEGETBACK, s.style), 0xFFFFFF);
        EXPECT_EQ(s.editor.SendScintilla(QsciScintillaBase::SCI_STYLEGETBOLD, s.style) != 0, s.bold);
        EXPECT_EQ(s.editor.SendScintilla(QsciScintillaBase::SCI_STYLEGETITALIC, s.style) != 0, s.italic);
    }
    EXPECT_EQ(javascript.SendScintilla(QsciScintillaBase::SCI_STYLEGETSIZE, 0UL), 8);

    // setText also sets the scroll width: 30 characters make 240, and the shorter text after it
    // brings the width back to 200.
    javascript.setText(std::wstring(30, L'x'));
    EXPECT_EQ(javascript.SendScintilla(QsciScintillaBase::SCI_GETSCROLLWIDTH), 240);
    // A letter outside ASCII and a CRLF line end must both survive the way into the editor and
    // back.
    javascript.setText(L"alert('é');\r\nx");
    EXPECT_EQ(javascript.getText(), L"alert('é');\r\nx");
    EXPECT_EQ(javascript.SendScintilla(QsciScintillaBase::SCI_GETSCROLLWIDTH), 200);
}

TEST(ScriptEditor, CtrlSpaceListsFixedWordsOrAsksThePageInTheCompletionFrame)
{
    application();
    FakeBrowser browser;
    // Two frames: a top one without a name, and below it one named "menu" with the id "F-menu".
    browser.frames = { { { "F-top" }, {}, L"", L"" }, { { "F-menu" }, { "F-top" }, L"menu", L"" } };
    CScintillaWnd editor(CScintillaWnd::Language::JavaScript);
    editor.show(); // the list is a popup of the shown editor
    // Cancels a list left open by the previous call, which would otherwise be reported as this
    // call's result. The caret goes to the end of the text because completion looks at what stands
    // before it. sendEvent delivers at once, so the list's state can be read right after it.
    const auto pressCtrlSpace = [&](const std::wstring& text) {
        editor.SendScintilla(QsciScintillaBase::SCI_AUTOCCANCEL);
        editor.setText(text);
        editor.setCursorPosition(0, static_cast<int>(text.size()));
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Space, Qt::ControlModifier, QStringLiteral(" "));
        QApplication::sendEvent(&editor, &press);
        return editor.SendScintilla(QsciScintillaBase::SCI_AUTOCACTIVE) != 0;
    };

    // Even "Math.", which has a fixed list, offers nothing until a browser is set.
    EXPECT_FALSE(pressCtrlSpace(L"Math.")) << "without a browser nothing is offered";
    // The key event carries a blank as its text, so an editor that let it through would now hold
    // "Math. ".
    EXPECT_EQ(editor.getText(), L"Math.") << "Ctrl+Space types no blank";
    editor.setBrowser(&browser);
    EXPECT_TRUE(pressCtrlSpace(L"Math.ab"));
    EXPECT_TRUE(browser.scripts.empty()) << "the fixed lists need no page";

    {
        const LogCapture log("CScintillaWnd");
        // An unknown name leaves the editor without a completion frame and is only logged.
        editor.setCompletionFrame(L"nowhere");
        EXPECT_FALSE(editor.getCompletionFrame());
        EXPECT_NE(log.text().find("Unable to locate frame nowhere for editor completion"), std::string::npos);
    }
    editor.setCompletionFrame(L"menu");
    // The name is resolved to the frame's id. The ASSERT guards the dereference of the optional
    // below it.
    ASSERT_TRUE(editor.getCompletionFrame());
    EXPECT_EQ(*editor.getCompletionFrame(), "F-menu");

    // The fake browser answers with this result: code 0 and the words separated by blanks.
    browser.scriptResult = std::make_shared<OperationResult>(L"getCompletions", 0, L"body forms title");
    EXPECT_TRUE(pressCtrlSpace(L"x = document.ti"));
    ASSERT_EQ(browser.scripts.size(), 1u);
    EXPECT_EQ(browser.scripts[0], completion::completionScript(L"document"));

    browser.scriptResult = std::make_shared<OperationResult>(L"getCompletions", 1, L"");
    EXPECT_FALSE(pressCtrlSpace(L"broken(.")) << "a script that threw offers nothing";
    // The count went from 1 to 2, so the page was asked here as well, and the missing list comes
    // from its answer.
    EXPECT_EQ(browser.scripts.size(), 2u);
}
