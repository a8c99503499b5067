#pragma once
// The picture of the splash window shown over the main window at start-up: the program's name
// and release on its own colours, drawn at the size of the window it fills.

#include <QPixmap>

namespace ostrel {

[[nodiscard]] QPixmap splashPicture();

} // namespace ostrel
