#include "platform/screen/Picture.h"

#include <QBuffer>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

namespace ostrel::screen {

struct Picture::Impl {
    QImage image;
};

Picture::Picture()
    : m_impl(std::make_unique<Impl>())
{
}

Picture::Picture(int width, int height, const std::vector<std::uint32_t>& argb)
    : Picture()
{
    if (width <= 0 || height <= 0 || argb.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height))
        return;
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        std::copy_n(argb.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width), width,
            reinterpret_cast<QRgb*>(image.scanLine(y)));
    m_impl->image = std::move(image);
}

Picture::Picture(const Picture& other)
    : m_impl(std::make_unique<Impl>(*other.m_impl))
{
}

Picture& Picture::operator=(const Picture& other)
{
    if (this != &other)
        *m_impl = *other.m_impl;
    return *this;
}

Picture::Picture(Picture&&) noexcept = default;
Picture& Picture::operator=(Picture&&) noexcept = default;
Picture::~Picture() = default;

Picture Picture::decode(const std::vector<std::uint8_t>& bytes)
{
    Picture picture;
    if (!bytes.empty())
        picture.m_impl->image.loadFromData(bytes.data(), static_cast<int>(bytes.size()));
    return picture;
}

Picture Picture::blank(int width, int height)
{
    Picture picture;
    if (width > 0 && height > 0) {
        picture.m_impl->image = QImage(width, height, QImage::Format_RGB32);
        picture.m_impl->image.fill(Qt::white);
    }
    return picture;
}

bool Picture::isNull() const { return m_impl->image.isNull(); }
int Picture::width() const { return m_impl->image.width(); }
int Picture::height() const { return m_impl->image.height(); }

std::optional<Rgb> Picture::pixel(int x, int y) const
{
    // QImage answers 0 with a warning off the picture: that would match an expected black.
    if (!m_impl->image.valid(x, y))
        return std::nullopt;
    const QRgb value = m_impl->image.pixel(x, y);
    return Rgb { qRed(value), qGreen(value), qBlue(value) };
}

Picture Picture::cropped(int x, int y, int width, int height) const
{
    Picture picture;
    picture.m_impl->image = m_impl->image.copy(QRect(x, y, width, height).intersected(m_impl->image.rect()));
    return picture;
}

Picture Picture::scaled(int width, int height) const
{
    Picture picture;
    if (!isNull() && width > 0 && height > 0)
        picture.m_impl->image = m_impl->image.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return picture;
}

bool Picture::drawText(const std::wstring& text, int x, int y, int pixelHeight)
{
    // Fonts come from the GUI application's font database; QFont without one aborts.
    if (isNull() || !qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return false;
    if (m_impl->image.format() != QImage::Format_RGB32 && m_impl->image.format() != QImage::Format_ARGB32)
        m_impl->image = m_impl->image.convertToFormat(QImage::Format_RGB32);
    QPainter painter(&m_impl->image);
    QFont font(QStringLiteral("Arial"));
    font.setBold(true);
    font.setPixelSize(pixelHeight);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(QPoint(x, y + pixelHeight), QString::fromStdWString(text));
    return true;
}

std::vector<std::uint8_t> Picture::encode(ImageFormat format) const
{
    if (isNull())
        return {};
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!m_impl->image.save(&buffer, format == ImageFormat::Jpeg ? "JPG" : "PNG"))
        return {};
    return { bytes.begin(), bytes.end() };
}

bool Picture::save(const std::filesystem::path& file) const
{
    return !isNull() && m_impl->image.save(QString::fromStdString(file.string()));
}

} // namespace ostrel::screen
