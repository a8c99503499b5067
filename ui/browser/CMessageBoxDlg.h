#pragma once
// The box the program shows in place of a page's message box while a script answers it: the
// page's text and icon, and a title that counts down the seconds until the dialog closes by itself
// with the script's answer. The tester may answer first. GUI thread only.

#include <QDialog>
#include <QElapsedTimer>
#include <QTimer>

#include <cstdint>
#include <string>
#include <string_view>

class QLabel;

namespace ostrel {

class CMessageBoxDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int TEMPLATE_ID = 245;
    static constexpr int TIMER_MS = 300;
    static constexpr std::wstring_view TITLE_TEXT = L"%s (%s in %d)";
    // Button ids, as the dialog's result: OK 1, Cancel 2.
    static constexpr int RESULT_OK = 1;
    static constexpr int RESULT_CANCEL = 2;

    // `type` holds the box's style flags (its lowest bit: OK and Cancel, shown with the question
    // icon; else the warning icon); `result` is what the dialog ends with once `seconds` have passed.
    CMessageBoxDlg(const std::wstring& message, const std::wstring& caption, std::uint32_t type, int result,
        long seconds, QWidget* parent = nullptr);
    ~CMessageBoxDlg() override;

    // The title for the time left: the caption, the answer and the whole seconds left (never
    // below 0).
    [[nodiscard]] static std::wstring titleText(const std::wstring& caption, int result, long msLeft);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void onTimer();
    void updateTime();

    QLabel* m_icon = nullptr;
    QElapsedTimer m_elapsed; // started when the dialog is made
    QTimer m_timer;
    long m_timeoutMs = 0;
    int m_result = RESULT_OK;
    std::wstring m_caption;
};

} // namespace ostrel
