/*
 * Renders a graph through renderChart and copies the image into the 32-bit pixel array that a
 * Picture is built from.
 */
#include "ui/chart/ChartPicturePainter.h"

#include "ui/chart/ChartPainting.h"

#include <QImage>

#include <cstdint>
#include <cstring>
#include <vector>

namespace ostrel {

screen::Picture ChartPicturePainter::render(CGraph& graph, int width, int height)
{
    // Returns an empty picture before the casts below could turn a negative size into a huge
    // allocation.
    if (width <= 0 || height <= 0)
        return {};
    const QImage image = renderChart(graph, QSize(width, height)).convertToFormat(QImage::Format_RGB32);
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    // Copied row by row, so only the start of each scan line matters, not the image's stride: at
    // width 3, row 2 lands at pixel 6.
    for (int y = 0; y < height; ++y)
        std::memcpy(pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width),
            image.constScanLine(y), static_cast<std::size_t>(width) * sizeof(std::uint32_t));
    return screen::Picture(width, height, pixels);
}

} // namespace ostrel
