#pragma once
// Small controls of the program's windows: an image button that blends into its parent, a label
// that acts as a web link, and a list box whose horizontal range follows its longest line.
// GUI thread only.

#include <QAbstractButton>
#include <QLabel>
#include <QListWidget>
#include <QPixmap>

#include <functional>

namespace ostrel {

// A flat button drawn from a strip of 20 x 17 images, one per state; (206, 207, 197) in the strip
// is transparent, and the button never paints a background of its own.
class CTransparentBitmapButton : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr QSize IMAGE_SIZE { 20, 17 };
    static inline const QColor KEY_COLOUR { 206, 207, 197 };
    enum Image { NORMAL = 0, PRESSED = 1, DISABLED = 2, FOCUSED = 3, HOVER = 4 };

    explicit CTransparentBitmapButton(QWidget* parent = nullptr);
    // Takes the strip (images side by side); false when it holds no image.
    bool load(const QPixmap& strip);
    // The image of a state: pressed, then hover, then focused, then disabled, else normal.
    [[nodiscard]] static Image imageFor(bool pressed, bool hover, bool focused, bool enabled);
    [[nodiscard]] Image currentImage() const;
    [[nodiscard]] QSize sizeHint() const override { return IMAGE_SIZE; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QPixmap m_strip;
    bool m_hover = false;
};

// Blue underlined text that opens itself as an address when clicked. Only http and https
// addresses are opened: anything else could start a program or open a local file.
class CWebLink : public QLabel {
    Q_OBJECT
public:
    using Opener = std::function<void(const QUrl&)>;
    explicit CWebLink(const QString& text, QWidget* parent = nullptr);
    [[nodiscard]] static bool isOpenable(const QString& text);
    // Replaces the desktop's opener (tests).
    void setOpener(Opener opener) { m_opener = std::move(opener); }
    // Opens the text; false when it is not an address that may be opened.
    bool open();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    Opener m_opener;
};

// A list whose horizontal range grows to its widest line and never shrinks.
class CHSListBox : public QListWidget {
    Q_OBJECT
public:
    explicit CHSListBox(QWidget* parent = nullptr);
    // Adds the line; answers its index.
    int addHSString(const QString& text);
    [[nodiscard]] int getHorizontalExtent() const { return m_extent; }

private:
    int m_extent = 0;
};

} // namespace ostrel
