#pragma once
// The script editor: a QScintilla editor styled for JavaScript or SQL, with line numbers, that
// offers completions on Ctrl+Space by asking the browser what the expression before the caret
// holds (in the top document or a chosen frame). GUI thread only.

#include <Qsci/qsciscintilla.h>

#include <optional>
#include <string>

namespace ostrel {

class Browser;

class CScintillaWnd : public QsciScintilla {
    Q_OBJECT
public:
    static constexpr int CONTROL_ID = 17767;
    enum class Language { JavaScript, Sql };

    explicit CScintillaWnd(Language language, QWidget* parent = nullptr);
    ~CScintillaWnd() override;

    using QsciScintilla::setText;
    [[nodiscard]] std::wstring getText() const;
    // Also widens the horizontal scroll range to the longest line.
    void setText(const std::wstring& text);
    [[nodiscard]] std::wstring getSelectedText() const;

    // The browser that answers completions; none: Ctrl+Space does nothing. Not owned; it must
    // outlive the editor or be replaced first.
    void setBrowser(Browser* browser) { m_browser = browser; }
    // Completions are evaluated in the child frame of that window name of the browser's page, or
    // in the top document for an empty name or a frame that cannot be found (logged).
    void setCompletionFrame(const std::wstring& frameName);
    // The id of the frame completions are evaluated in (FrameId's value); none: the top document.
    [[nodiscard]] const std::optional<std::string>& getCompletionFrame() const { return m_completionFrame; }

    // Colours as 0x00BBGGRR. Bold and italic are only ever switched on; size and font only when
    // given.
    void setStyle(int style, unsigned foreground, bool bold, bool italic, unsigned background = 0xFFFFFF, int size = 0,
        const char* font = nullptr);

    // What Ctrl+Space does: the completion list for the expression before the caret, when there
    // is one.
    void invokeCompletion();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void applyStyling(Language language);
    [[nodiscard]] std::wstring findCompletions(const std::wstring& expression);

    Browser* m_browser = nullptr;
    std::optional<std::string> m_completionFrame;
};

} // namespace ostrel
