#pragma once
// Chores on the program's own windows: raising one, placing a dialog control next to another,
// finding a window by its caption, telling whether a window belongs to the program, and loading
// an image whose top-left colour is transparent. Other programs' windows are not reached here.
// GUI thread only.

#include <QPixmap>

#include <set>
#include <string>

class QWidget;

namespace ostrel::MiscUtils {

// Brings the window (a view's own window when given a view) to the top and activates it.
void raiseWindow(QWidget* window);

// The window a message box or dialog without a window of its own goes over: the active window,
// unless that is one which goes away by itself (the splash, a tool tip, a popup), then the window
// it belongs to; with no active window, the visible main window. A box owned by a window that
// goes away while it is open would be deleted with it. Null when the program shows no window.
[[nodiscard]] QWidget* dialogParent();

// Moves the dialog's control `control` (its size kept) beside `reference`: horizontally to the
// reference's right edge plus dx for dx >= 0, else so that its right edge lies |dx| left of the
// reference's left edge; vertically to the reference's top plus dy.
void moveRelative(QWidget& control, const QWidget& reference, int dx, int dy);

enum class CaptionMatch { Exact, Regex };
// The first window below `parent`, depth first in child order, whose caption (window title, else
// text of a label or button) equals one of `captions`, or with CaptionMatch::Regex matches one
// of them as a whole; a window without a caption never matches, but its children are searched.
// Throws GenericException when an expression does not compile.
[[nodiscard]] QWidget* searchChildren(QWidget& parent, const std::set<std::wstring>& captions, CaptionMatch match);

// Whether an ancestor of the window (not the window itself) is `mainWindow` or one of `frames`.
[[nodiscard]] bool isOstrelWindow(
    const QWidget& window, const QWidget* mainWindow, const std::set<const QWidget*>& frames);

// An image file with the colour of its top-left pixel made transparent. Throws GenericException
// "Unable to load image from source %s" when the file cannot be read as an image.
[[nodiscard]] QPixmap loadImage(const std::wstring& path);

} // namespace ostrel::MiscUtils
