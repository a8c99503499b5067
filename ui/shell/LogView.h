#pragma once
// A live log pane: polls its provider on a timer and appends what is new, keeping at most
// MAX_LINES lines. Polling costs nothing while nothing was logged, so play is never slowed by a
// visible log.

#include <QPlainTextEdit>
#include <QTimer>

#include <memory>

namespace ostrel {

class LogProvider;

class LogView : public QPlainTextEdit {
    Q_OBJECT
public:
    static constexpr int MAX_LINES = 2000;
    static constexpr int POLL_MS = 500;

    // Takes ownership of the provider.
    LogView(std::unique_ptr<LogProvider> provider, QWidget* parent = nullptr);
    ~LogView() override;

    // Reads the provider now (the timer calls it too).
    void poll();

private:
    std::unique_ptr<LogProvider> m_provider;
    QTimer m_timer;
};

} // namespace ostrel
