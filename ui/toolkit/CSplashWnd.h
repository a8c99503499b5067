#pragma once
// The splash window shown at start-up: one at a time, centred, closed by its timer or by the first
// key or mouse press anywhere in the program (which it consumes). GUI thread only.

#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include <chrono>

class QTimer;

namespace ostrel {

class CSplashWnd : public QWidget {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds DEFAULT_TIME { 2000 };
    // Pixels of this colour are left out of the window's shape.
    static inline const QColor KEY_COLOUR { 244, 255, 254 };

    static void enableSplashScreen(bool enable);
    // Shows `picture` over `parent` unless splash screens are disabled or one is already shown.
    static void showSplashScreen(
        QWidget* parent, const QPixmap& picture, std::chrono::milliseconds time = DEFAULT_TIME);
    // Closes the splash when a press arrives while it is shown; true when it took the event.
    static bool preTranslateAppMessage(const QEvent& event);
    static void hideSplashScreen();
    // The splash shown now, null when none.
    [[nodiscard]] static CSplashWnd* current();

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    CSplashWnd(QWidget* parent, const QPixmap& picture, std::chrono::milliseconds time);
    ~CSplashWnd() override;

    QPixmap m_picture;
    static inline bool s_enabled = true;
    static inline QPointer<CSplashWnd> s_current;
};

} // namespace ostrel
