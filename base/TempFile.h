#pragma once
// A private temporary file: created by mkstemps with mode 0600 in the system's temporary folder,
// so report XML (variable values included) is never readable by other users. Removed on
// destruction unless kept; callers that must hand the file to the user call keep().

#include <filesystem>
#include <string>
#include <string_view>

namespace ostrel {

class TempFile {
public:
    // Throws GenericException when no file can be created. `extension` without the dot; empty: "tmp".
    explicit TempFile(std::string_view extension = {});
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    ~TempFile();

    [[nodiscard]] const std::filesystem::path& path() const { return m_path; }
    // Replaces the file's content; throws GenericException on failure.
    void write(std::string_view bytes) const;
    // The whole content; throws GenericException on failure.
    [[nodiscard]] std::string read() const;
    // Leaves the file behind on destruction.
    void keep() { m_keep = true; }
    // Removes the file now; false (with errno kept) when that fails.
    bool remove();

private:
    std::filesystem::path m_path;
    bool m_keep = false;
    bool m_removed = false;
};

} // namespace ostrel
