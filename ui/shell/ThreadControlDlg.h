#pragma once
// The Thread Control window (Tools > Run Background Threads...): an ad-hoc load test of the whole
// script, started and stopped here, with a table of response counts, error counts and average
// response times per URL that refreshes every five seconds while the window is shown. The
// decisions are ThreadControl's; this window moves the texts in and applies the table edits.
//
// The main window makes it once, with its document, and shows it modally each time; it keeps the
// typed values between showings. The workers run on their own threads and keep running after
// the window closes; reading their statistics takes each statistic's published count and mean,
// under no lock a worker holds, so the refresh never waits for a worker.

#include "app/loadtest/ThreadControl.h"

#include <QDialog>
#include <QTimer>

#include <memory>
#include <vector>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QToolButton;
class QTreeWidget;

namespace ostrel {

class ScriptDocument;

class ThreadControlDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int DIALOG_ID = 179;
    static constexpr int CLOSE_ID = 1;
    static constexpr int THREADS_SPIN_ID = 1039;
    static constexpr int THREADS_ID = 1040;
    static constexpr int START_ID = 1041;
    static constexpr int STOP_ID = 1042;
    static constexpr int CAPTURE_ALL_ID = 1043;
    static constexpr int CAPTURE_FAILURES_ID = 1044;
    static constexpr int LIST_ID = 1045;
    static constexpr int CLEAR_ID = 1050;
    static constexpr int CLEAR_COOKIES_ID = 1051;
    static constexpr int STAGGER_ID = 1052;
    static constexpr int TEXT_ID = 1110;

    // `document` must outlive the window.
    ThreadControlDlg(ScriptDocument& document, QWidget* parent);
    ~ThreadControlDlg() override;

    // Shows the window modally: the controls reflect whether workers run, the table refreshes on
    // the timer until Close.
    int exec() override;

    [[nodiscard]] ThreadControl& control() { return *m_control; }
    [[nodiscard]] QTreeWidget& list() { return *m_list; }
    // The refresh timer's period (five seconds); a shorter one for measurements.
    void setRefreshInterval(int ms) { m_timer.setInterval(ms); }
    // One refresh of the table, as the timer does.
    void refreshStatistics();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void done(int result) override;

private:
    void onStart();
    void onStop();
    void onClear();
    void step(int by);
    void enableControls();
    void applyEdits(const std::vector<ThreadControl::TableEdit>& edits);

    std::unique_ptr<ThreadControl> m_control;
    QLineEdit* m_threads = nullptr;
    QToolButton* m_up = nullptr;
    QToolButton* m_down = nullptr;
    QLineEdit* m_stagger = nullptr;
    QCheckBox* m_clearCookies = nullptr;
    QCheckBox* m_captureAll = nullptr;
    QCheckBox* m_captureFailures = nullptr;
    QPushButton* m_start = nullptr;
    QPushButton* m_stop = nullptr;
    QTreeWidget* m_list = nullptr;
    QTimer m_timer;
    bool m_initialised = false;
};

} // namespace ostrel
