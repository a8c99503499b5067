/*
 * Settles null pictures and unusable sizes here and passes the real work to an Image from the
 * screen module, which is loaded when a call first needs it. A picture is null when it has no
 * image or has been moved from; the methods that use an existing image check for both through
 * isNull first.
 */
#include "platform/screen/Picture.h"

#include "base/LoadableModule.h"
#include "platform/screen/ScreenModule.h"

namespace ostrel::screen {

// The static is set once even when several threads call; if loading throws, the next call tries
// again.
const ScreenFunctions& screenModule()
{
    static const ScreenFunctions& module = loadModule<ScreenFunctions>(SCREEN_MODULE_FILE, SCREEN_MODULE_ENTRY);
    return module;
}

// A null picture holds no image: making, copying and destroying one loads nothing.
struct Picture::Impl {
    std::unique_ptr<Image> image;
};

Picture::Picture()
    : m_impl(std::make_unique<Impl>())
{
}

Picture::Picture(int width, int height, const std::vector<std::uint32_t>& argb)
    : Picture()
{
    // The casts come before the multiplication so that it is not done in int. A 2 by 3 picture
    // needs exactly 6 pixels.
    if (width <= 0 || height <= 0 || argb.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height))
        return;
    m_impl->image = screenModule().fromArgb(width, height, argb);
}

Picture::Picture(const Picture& other)
    : Picture()
{
    *this = other;
}

Picture& Picture::operator=(const Picture& other)
{
    if (this == &other)
        return *this;
    if (!m_impl) // moved from
        m_impl = std::make_unique<Impl>();
    // The copy is made before the old image is let go, so a throw leaves this picture's image as
    // it was.
    m_impl->image = other.isNull() ? nullptr : other.m_impl->image->copy();
    return *this;
}

// Leaves the source without an Impl, which isNull and the copy assignment allow for.
Picture::Picture(Picture&&) noexcept = default;
Picture& Picture::operator=(Picture&&) noexcept = default;
// Defined here because unique_ptr needs the complete Impl to destroy it.
Picture::~Picture() = default;

Picture Picture::decode(const std::vector<std::uint8_t>& bytes)
{
    Picture picture;
    if (!bytes.empty())
        picture.m_impl->image = screenModule().decode(bytes);
    return picture;
}

Picture Picture::blank(int width, int height)
{
    Picture picture;
    if (width > 0 && height > 0)
        picture.m_impl->image = screenModule().blank(width, height);
    return picture;
}

bool Picture::isNull() const { return !m_impl || !m_impl->image; }
int Picture::width() const { return isNull() ? 0 : m_impl->image->width(); }
int Picture::height() const { return isNull() ? 0 : m_impl->image->height(); }

std::optional<Rgb> Picture::pixel(int x, int y) const
{
    if (isNull())
        return std::nullopt;
    return m_impl->image->pixel(x, y);
}

Picture Picture::cropped(int x, int y, int width, int height) const
{
    Picture picture;
    if (!isNull())
        picture.m_impl->image = m_impl->image->cropped(x, y, width, height);
    return picture;
}

Picture Picture::scaled(int width, int height) const
{
    Picture picture;
    if (!isNull() && width > 0 && height > 0)
        picture.m_impl->image = m_impl->image->scaled(width, height);
    return picture;
}

bool Picture::drawText(const std::wstring& text, int x, int y, int pixelHeight)
{
    return !isNull() && m_impl->image->drawText(text, x, y, pixelHeight);
}

std::vector<std::uint8_t> Picture::encode(ImageFormat format) const
{
    if (isNull())
        return {};
    return m_impl->image->encode(format);
}

bool Picture::save(const std::filesystem::path& file) const { return !isNull() && m_impl->image->save(file); }

} // namespace ostrel::screen
