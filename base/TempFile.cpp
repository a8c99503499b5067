/*
 * Creates a uniquely named file and then works on it by path: the constructor closes the
 * descriptor at once, and write() and read() open the file anew. The destructor goes through
 * remove(), which remembers its success, so a name already given up is not unlinked a second time.
 */
#include "base/TempFile.h"

#include "base/GenericException.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

namespace ostrel {

namespace {

[[noreturn]] void throwFileError(std::wstring_view what, const std::filesystem::path& path, int error)
{
    throw GenericException(L"%s %s: %s", what, path.string(), std::strerror(error));
}

} // namespace

TempFile::TempFile(std::string_view extension)
{
    const std::string suffix = "." + std::string(extension.empty() ? "tmp" : extension);
    // The suffix length tells the call where the six X's end; it replaces them in place, so the
    // pattern then holds the real name.
    std::string pattern = (std::filesystem::temp_directory_path() / ("ol-XXXXXX" + suffix)).string();
    // mkstemps creates the file with mode 0600 whatever the umask; rewriting it keeps the mode.
    const int fd = ::mkostemps(pattern.data(), static_cast<int>(suffix.size()), O_CLOEXEC);
    if (fd < 0)
        throwFileError(L"Cannot create temporary file", pattern, errno);
    ::close(fd);
    m_path = pattern;
}

TempFile::~TempFile()
{
    if (!m_keep)
        remove();
}

void TempFile::write(std::string_view bytes) const
{
    std::ofstream file(m_path, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes the buffer, so a late failure such as a full disk still shows in the check
    // below.
    file.close();
    if (!file)
        throwFileError(L"Cannot write", m_path, errno != 0 ? errno : EIO);
}

std::string TempFile::read() const
{
    std::ifstream file(m_path, std::ios::binary);
    std::string content((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // A file that could not be opened also yields empty content; is_open() tells it from an empty
    // file.
    if (!file.is_open() || file.bad())
        throwFileError(L"Cannot read", m_path, errno != 0 ? errno : EIO);
    return content;
}

bool TempFile::remove()
{
    if (m_removed)
        return true;
    if (::unlink(m_path.c_str()) != 0 && errno != ENOENT)
        return false;
    m_removed = true;
    return true;
}

} // namespace ostrel
