#pragma once
// An item of the script that holds a captured image: a save item that exports images writes each
// one into the folder beside the saved file, where the saved report's image references find it.

#include <filesystem>
#include <optional>
#include <string>

namespace ostrel {

class FolderImage {
public:
    FolderImage() = default;
    FolderImage(const FolderImage&) = delete;
    FolderImage& operator=(const FolderImage&) = delete;
    virtual ~FolderImage() = default;

    // Writes the image as "ostrel-<id>.png" into the folder. Failures are logged, never thrown:
    // one unreadable image must not cost the others.
    virtual void saveToFolder(const std::filesystem::path& folder) = 0;
    // The image as the PNG file saveToFolder writes: its name and bytes, for a mail that carries
    // the images; none when the image cannot be read.
    struct NamedImage {
        std::string fileName;
        std::string png;
    };
    [[nodiscard]] virtual std::optional<NamedImage> namedImage() = 0;
};

} // namespace ostrel
