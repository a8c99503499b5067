#pragma once
// The "Click" page: the down and up points of a click, the window it goes to and that window's
// size, the click action and the options. "Capture ..." lets the tester show the point: the page
// follows the mouse, the press gives the down point and the window, the release the up point (a
// drag when it is released in the same window). The windows are this program's own: the main
// window ("Ostrel"), its browser view ("Ostrel Browser"), its script tree ("Script Tree"), a popup
// browser ("Ostrel Browser - <title>") or another of its windows by its title. GUI thread only.

#include "app/tree/PageItemHandlers.h"
#include "ui/toolkit/CBasePropertyPage.h"

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QTimer>

#include <string>
#include <string_view>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

namespace ostrel {

class ClickItem;

class ClickItemPropertiesDlg : public CBasePropertyPage {
    Q_OBJECT
public:
    static constexpr int TEMPLATE_ID = 401;
    static constexpr std::wstring_view CAPTION = L"Click";
    static constexpr std::wstring_view CAPTURE_ERROR
        = L"Ostrel was unable to locate a name for the window that you clicked on.\r\n\r\nYou can try to capture "
          L"the click again or you can manually enter the caption of the window you are clicking in instead.";
    static constexpr std::wstring_view MAIN_WINDOW = ClickItemHandler::MAIN_WINDOW;
    static constexpr std::wstring_view BROWSER_WINDOW = ClickItemHandler::BROWSER_WINDOW;
    static constexpr std::wstring_view POPUP_BROWSER = L"Ostrel Browser - %s";
    static constexpr std::wstring_view SCRIPT_TREE = L"Script Tree";
    static constexpr int CAPTURE_INTERVAL_MS = 50;

    // What a capture is doing.
    enum class CaptureMode {
        None = 0,
        UpPoint = 1, // the button is down: the up point follows the mouse
        DownPoint = 2, // waiting for the button to go down
        SingleDownPoint = 3, // one capture of the down point (click recording)
    };

    // `click` must outlive the page.
    ClickItemPropertiesDlg(ClickItem& click, QWidget* parent = nullptr);
    ~ClickItemPropertiesDlg() override;

    // Writes the page's values into the item.
    void saveToItem();
    void setCaptureMode(CaptureMode mode) { m_captureMode = mode; }
    [[nodiscard]] CaptureMode getCaptureMode() const { return m_captureMode; }
    // One step of a capture at a point of the screen: the window there and the point in it go to
    // the down or up point as the mode says; a final step moves the mode on (and ends the
    // capture after the up point), telling the tester when no window name was found.
    void captureAt(QPoint screen, bool final);
    // "Capture ...": the page follows the mouse until the button is pressed and released.
    void startCapture();

    [[nodiscard]] QLineEdit* windowNameEdit() const { return m_windowName; }
    [[nodiscard]] QPoint downPoint() const;
    [[nodiscard]] QPoint upPoint() const;
    [[nodiscard]] QSize windowSize() const;
    [[nodiscard]] QPushButton* captureButton() const { return m_capture; }

protected:
    bool onInitDialog() override;
    bool onApply() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The window under a point of the screen, its name and size, and the point in it.
    struct Located {
        std::wstring name;
        QPoint point;
        QSize size;
        std::wstring targetWindow; // a popup browser's title, else empty
    };
    [[nodiscard]] static Located locate(QPoint screen);
    void onTimer();
    void endCapture();
    void setPoint(QLineEdit* x, QLineEdit* y, QPoint point);

    ClickItem& m_click;
    CaptureMode m_captureMode = CaptureMode::None;
    QTimer m_timer;
    QRect m_sheetGeometry;
    std::wstring m_targetWindow;
    QLineEdit* m_downX = nullptr;
    QLineEdit* m_downY = nullptr;
    QLineEdit* m_upX = nullptr;
    QLineEdit* m_upY = nullptr;
    QPushButton* m_capture = nullptr;
    QLineEdit* m_windowName = nullptr;
    QLineEdit* m_sizeX = nullptr;
    QLineEdit* m_sizeY = nullptr;
    QCheckBox* m_restoreSize = nullptr;
    QCheckBox* m_raise = nullptr;
    QCheckBox* m_waitForPageLoad = nullptr;
    QCheckBox* m_cascade = nullptr;
    QCheckBox* m_waitForWindow = nullptr;
    QComboBox* m_action = nullptr;
};

} // namespace ostrel
