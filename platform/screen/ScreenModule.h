#pragma once
// The screen module (libostrel_screen.so, which holds Qt Gui): QImage's work for Picture and the
// windowless GUI application for WindowlessFonts. ostlib loads it at the first picture made or
// the first fonts started, so a program that takes no picture never maps Qt Gui and its
// libraries (fontconfig, freetype, harfbuzz, X11, OpenGL); nor xcb, which grabs the desktop.

#include "platform/screen/Picture.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ostrel::screen {

// A picture's pixels in the module; never null (the module hands out none for a null image).
class Image {
public:
    Image() = default;
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;
    virtual ~Image() = default;

    [[nodiscard]] virtual std::unique_ptr<Image> copy() const = 0;
    [[nodiscard]] virtual int width() const = 0;
    [[nodiscard]] virtual int height() const = 0;
    [[nodiscard]] virtual std::optional<Rgb> pixel(int x, int y) const = 0;
    [[nodiscard]] virtual std::unique_ptr<Image> cropped(int x, int y, int width, int height) const = 0;
    [[nodiscard]] virtual std::unique_ptr<Image> scaled(int width, int height) const = 0;
    virtual bool drawText(const std::wstring& text, int x, int y, int pixelHeight) = 0;
    [[nodiscard]] virtual std::vector<std::uint8_t> encode(ImageFormat format) const = 0;
    [[nodiscard]] virtual bool save(const std::filesystem::path& file) const = 0;
};

// The windowless GUI application while it lives.
class GuiApplication {
public:
    GuiApplication() = default;
    GuiApplication(const GuiApplication&) = delete;
    GuiApplication& operator=(const GuiApplication&) = delete;
    virtual ~GuiApplication() = default;
};

struct ScreenFunctions {
    std::unique_ptr<Image> (*fromArgb)(int width, int height, const std::vector<std::uint32_t>& argb);
    std::unique_ptr<Image> (*decode)(const std::vector<std::uint8_t>& bytes);
    std::unique_ptr<Image> (*blank)(int width, int height);
    // Whether startOffscreen can make one: no application object yet, and Qt's "offscreen"
    // platform installed.
    bool (*offscreenStartable)();
    std::unique_ptr<GuiApplication> (*startOffscreen)();
    // The root window's pixels (ARGB) for DesktopGrab, with their size; throws as grabDesktop.
    std::vector<std::uint32_t> (*grabDesktop)(int& width, int& height);
};

inline constexpr const char* SCREEN_MODULE_FILE = "libostrel_screen.so";
inline constexpr const char* SCREEN_MODULE_ENTRY = "ostrelScreenFunctions";

// The module's table, loaded at the first call (throws GenericException when it cannot be).
[[nodiscard]] const ScreenFunctions& screenModule();

} // namespace ostrel::screen

// The module's entry (SCREEN_MODULE_ENTRY): its table, as the const void* the loader calls it through.
extern "C" [[gnu::visibility("default")]] const void* ostrelScreenFunctions();
