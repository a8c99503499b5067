#pragma once
// A picture in memory: decoded from PNG or JPEG bytes or made from a screen grab, scaled, labelled,
// sampled pixel by pixel and encoded again. Value type (copies share pixels until written). Any
// thread; drawing a label needs a GUI application object (the console runner makes a windowless
// one, WindowlessFonts; without any, no label is drawn).

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ostrel::screen {

struct Rgb {
    int red = 0;
    int green = 0;
    int blue = 0;
    bool operator==(const Rgb&) const = default;
};

enum class ImageFormat { Png, Jpeg };

class Picture {
public:
    // A null picture.
    Picture();
    // Pixels as 0xAARRGGBB, row by row; a size that does not match gives a null picture.
    Picture(int width, int height, const std::vector<std::uint32_t>& argb);
    Picture(const Picture& other);
    Picture& operator=(const Picture& other);
    Picture(Picture&&) noexcept;
    Picture& operator=(Picture&&) noexcept;
    ~Picture();

    // PNG, JPEG or any format Qt's image plug-ins read; a null picture when the bytes are none.
    [[nodiscard]] static Picture decode(const std::vector<std::uint8_t>& bytes);
    // A white picture of that size.
    [[nodiscard]] static Picture blank(int width, int height);

    [[nodiscard]] bool isNull() const;
    [[nodiscard]] int width() const;
    [[nodiscard]] int height() const;
    // None outside the picture.
    [[nodiscard]] std::optional<Rgb> pixel(int x, int y) const;
    // The part inside the rectangle (clipped to the picture).
    [[nodiscard]] Picture cropped(int x, int y, int width, int height) const;
    // Scaled to exactly that size with smooth interpolation.
    [[nodiscard]] Picture scaled(int width, int height) const;
    // Writes the text in bold Arial of the given pixel height at (x, y), black. False when no
    // font can be had (no GUI application object).
    bool drawText(const std::wstring& text, int x, int y, int pixelHeight);

    // Empty for a null picture.
    [[nodiscard]] std::vector<std::uint8_t> encode(ImageFormat format) const;
    // In the format the file name's extension names; false when that fails.
    [[nodiscard]] bool save(const std::filesystem::path& file) const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace ostrel::screen
