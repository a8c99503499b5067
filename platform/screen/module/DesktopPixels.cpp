/*
 * Connects to the X server, finds the default screen's root window, fetches its image in one
 * request and turns each pixel into opaque ARGB. Connection, reply and error are held by owners
 * that release them on a throw too.
 */
#include "platform/screen/module/DesktopPixels.h"

#include "base/GenericException.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace ostrel::screen {

namespace {

struct ConnectionCloser {
    void operator()(xcb_connection_t* connection) const { xcb_disconnect(connection); }
};
struct ReplyFree {
    void operator()(void* reply) const { std::free(reply); }
};

} // namespace

std::vector<std::uint32_t> grabDesktopPixels(int& width, int& height)
{
    int screenNumber = 0;
    // xcb_connect gives a connection object even when it fails, so the error check is what detects
    // that; the object still has to be disconnected.
    const std::unique_ptr<xcb_connection_t, ConnectionCloser> connection(xcb_connect(nullptr, &screenNumber));
    if (!connection || xcb_connection_has_error(connection.get()))
        throw GenericException(L"Unable to capture the desktop: no X display");
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection.get()));
    // The iterator cannot be indexed: for display :0.1 the screen number is 1 and it steps once.
    for (int i = 0; i < screenNumber && screens.rem > 0; ++i)
        xcb_screen_next(&screens);
    if (screens.rem == 0)
        throw GenericException(L"Unable to capture the desktop: screen %d not found", screenNumber);
    // Refers to the connection's own setup data, so it is valid only while the connection lives.
    const xcb_screen_t& screen = *screens.data;
    width = screen.width_in_pixels;
    height = screen.height_in_pixels;
    xcb_generic_error_t* error = nullptr;
    const std::unique_ptr<xcb_get_image_reply_t, ReplyFree> reply(xcb_get_image_reply(connection.get(),
        xcb_get_image(connection.get(), XCB_IMAGE_FORMAT_Z_PIXMAP, screen.root, 0, 0, static_cast<uint16_t>(width),
            static_cast<uint16_t>(height), ~0U),
        &error));
    // Owned before the check below, which may throw.
    const std::unique_ptr<xcb_generic_error_t, ReplyFree> errorOwner(error);
    if (!reply)
        throw GenericException(
            L"Unable to capture the desktop: the X server refused the image (error %d)", error ? error->error_code : 0);
    // 24- and 32-bit TrueColor visuals store each pixel in 4 bytes, blue first.
    const int length = xcb_get_image_data_length(reply.get());
    // A 1920 by 1080 screen needs 8294400 bytes.
    if ((reply->depth != 24 && reply->depth != 32) || length < width * height * 4)
        throw GenericException(L"Unable to capture the desktop: unsupported depth %d", static_cast<int>(reply->depth));
    const std::uint8_t* data = xcb_get_image_data(reply.get());
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        std::uint32_t value = 0;
        std::memcpy(&value, data + i * 4, 4);
        // The top byte is replaced, as it need not hold an alpha value: 0x00123456 becomes
        // 0xff123456.
        pixels[i] = 0xff000000U | (value & 0x00ffffffU);
    }
    return pixels;
}

} // namespace ostrel::screen
