#pragma once
// The item images of the script tree, the toolbox lists and the spider's plan by index, with the
// overlay marks composed on them and cached. The handlers speak in image numbers only; this is where they become
// pixels. Each image is a small tile coloured by its number, so that different item states look different at a glance.
// Interface thread only (pixmaps).

#include <QHash>
#include <QIcon>

namespace ostrel {

class TreeIcons {
public:
    static constexpr int WIDTH = 15;
    static constexpr int HEIGHT = 14;

    // A null icon for a negative image.
    [[nodiscard]] QIcon icon(int image, int overlay);

private:
    QHash<qint64, QIcon> m_cache;
};

} // namespace ostrel
