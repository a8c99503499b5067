/*
 * Creates a uniquely named file in the system's temporary folder, replaces or reads its whole
 * content, and unlinks it on destruction unless m_keep is set. The object holds only the path:
 * write and read each open and close their own descriptor through Fd, so nothing stays open
 * between calls. Failures of creating, writing and reading are thrown with the errno text, while
 * remove reports through its result.
 */
#include "core/model/TempFile.h"

#include "core/model/GenericException.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace ostrel {

namespace {

class Fd {
public:
    explicit Fd(int fd) : m_fd(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    [[nodiscard]] int get() const { return m_fd; }
    // Clears m_fd whatever the result, so the destructor does not close the same number again,
    // which might by then belong to another open file.
    int close()
    {
        const int result = ::close(m_fd);
        m_fd = -1;
        return result;
    }

private:
    int m_fd;
};

[[noreturn]] void throwFileError(std::wstring_view what, const std::filesystem::path& path, int error)
{
    throw GenericException(L"%s %s: %s", what, path.string(), std::strerror(error));
}

} // namespace

TempFile::TempFile(std::string_view extension)
{
    // The extension comes without its dot: "xml" gives ".xml", and mkostemps is told to leave
    // those 4 last characters alone.
    const std::string suffix = "." + std::string(extension.empty() ? "tmp" : extension);
    std::string pattern = (std::filesystem::temp_directory_path() / ("ol-XXXXXX" + suffix)).string();
    // mkstemps creates the file with mode 0600 whatever the umask.
    Fd file(::mkostemps(pattern.data(), static_cast<int>(suffix.size()), O_CLOEXEC));
    if (file.get() < 0)
        throwFileError(L"Cannot create temporary file", pattern, errno);
    // mkostemps has replaced the XXXXXX in place, so pattern now holds the real name.
    m_path = pattern;
}

TempFile::~TempFile()
{
    if (!m_keep)
        remove();
}

void TempFile::write(std::string_view bytes) const
{
    // There is no O_CREAT: writing after remove fails instead of making a new file.
    Fd file(::open(m_path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC));
    if (file.get() < 0)
        throwFileError(L"Cannot write", m_path, errno);
    while (!bytes.empty()) {
        const ssize_t n = ::write(file.get(), bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            throwFileError(L"Cannot write", m_path, n < 0 ? errno : EIO);
        // A write may take only part of the bytes; the loop goes on with the rest.
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    // Closed by hand because a late write error may show up only here, and the destructor would
    // drop it.
    if (file.close() != 0)
        throwFileError(L"Cannot write", m_path, errno);
}

std::string TempFile::read() const
{
    Fd file(::open(m_path.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.get() < 0)
        throwFileError(L"Cannot read", m_path, errno);
    std::string content;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(file.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throwFileError(L"Cannot read", m_path, errno);
        if (n == 0)
            return content;
        content.append(buffer, static_cast<std::size_t>(n));
    }
}

bool TempFile::remove()
{
    if (m_removed)
        return true;
    // A file that is already gone counts as removed.
    if (::unlink(m_path.c_str()) != 0 && errno != ENOENT)
        return false;
    m_removed = true;
    return true;
}

} // namespace ostrel
