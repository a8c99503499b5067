#pragma once
// The "Color Check" page: the check's fields laid out from its table, a swatch showing the colour
// typed in R, G and B, and "Capture", which lets the tester click into a browser window of the
// program to take the point (in the view's own coordinates) and the colour there: the screen's
// pixel under the click on an X11 display (what the tester sees, a window over the view
// included), else (offscreen) the pixel of the page's picture the check compares against. GUI
// thread only.

#include "ui/items/TablePropertyPage.h"

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QTimer>

#include <string_view>

class QLabel;
class QPushButton;
class QSpinBox;

namespace log4cpp {
class Category;
}

namespace ostrel {

class BitmapCheckItem;

class BitmapCheckItemPropertiesDlg : public TablePropertyPage {
    Q_OBJECT
public:
    static constexpr int CAPTURE_ID = 1270;
    static constexpr int SWATCH_ID = 1341;
    static constexpr std::wstring_view NO_BROWSER = L"No Browser Window detected under click position";

    // `item` must outlive the page.
    explicit BitmapCheckItemPropertiesDlg(BitmapCheckItem& item, QWidget* parent = nullptr);
    ~BitmapCheckItemPropertiesDlg() override;

    [[nodiscard]] QPushButton* captureButton() const { return m_capture; }
    [[nodiscard]] QLabel* swatch() const { return m_swatch; }
    // Waiting for the tester's click into a browser.
    [[nodiscard]] bool isCapturing() const { return m_capturing; }
    // The end of the capturing click at that point of the screen: the point and its colour when a
    // browser window of the program is there, else a message; either way the capture ends.
    void sampleAt(QPoint screen);

    static log4cpp::Category& log;

protected:
    bool onInitDialog() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void startCapture();
    void endCapture();
    void onTimer();
    void paintSwatch();
    [[nodiscard]] QSpinBox* spin(int id) const;

    QPushButton* m_capture = nullptr;
    QLabel* m_swatch = nullptr;
    bool m_capturing = false;
    bool m_buttonDown = false;
    QRect m_sheetGeometry;
    QSize m_sheetMinimum;
    // Presses and releases that reach no window of ours while the sheet is modal are seen by
    // polling the cursor and the buttons.
    QTimer m_timer;
};

} // namespace ostrel
