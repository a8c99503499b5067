#pragma once
// The pictures of the main tool bar's buttons: the style's and the desktop theme's icons where
// one fits the command, small drawings of our own for the rest.

#include <QIcon>

class QStyle;

namespace ostrel {

// The icon of the command's button; a plain grey square for a command without a picture.
[[nodiscard]] QIcon toolBarIcon(int id, const QStyle& style);

} // namespace ostrel
