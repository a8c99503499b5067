#pragma once
// The byte streams archives read and write: a stream over a byte array in memory (undo
// snapshots, clones, the clipboard, the results protocol) and a stream over a file.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <vector>

namespace ostrel {

class ByteStream {
public:
    ByteStream() = default;
    ByteStream(const ByteStream&) = delete;
    ByteStream& operator=(const ByteStream&) = delete;
    virtual ~ByteStream();

    // Reads up to size bytes, possibly fewer (a socket gives what has arrived); 0 only at the end
    // of the data. Throws on an I/O failure.
    [[nodiscard]] virtual std::size_t read(void* buffer, std::size_t size) = 0;
    // Writes all bytes or throws.
    virtual void write(const void* data, std::size_t size) = 0;
    virtual void flush() { }
};

enum class SeekOrigin { Begin, Current, End };

// A byte array as a seekable stream. It works on an array of its own, or on the caller's array,
// which must outlive it. Reading past the end gives fewer bytes; writing past the end grows the
// array, filling any gap with zero bytes.
class CByteArrayStream : public ByteStream {
public:
    CByteArrayStream()
        : m_owned(std::make_unique<std::vector<std::uint8_t>>())
        , m_bytes(m_owned.get())
    {
    }
    // Works on the caller's array (not owned).
    explicit CByteArrayStream(std::vector<std::uint8_t>& bytes)
        : m_bytes(&bytes)
    {
    }
    // Works on its own copy of the bytes, positioned at their start.
    explicit CByteArrayStream(std::vector<std::uint8_t>&& bytes)
        : m_owned(std::make_unique<std::vector<std::uint8_t>>(std::move(bytes)))
        , m_bytes(m_owned.get())
    {
    }

    std::size_t read(void* buffer, std::size_t size) override;
    void write(const void* data, std::size_t size) override;
    // Moves the position (a negative result stops at 0) and returns it.
    std::uint64_t seek(std::int64_t move, SeekOrigin origin);
    [[nodiscard]] std::uint64_t position() const { return m_position; }
    // The number of bytes, as the image layer asks for it.
    [[nodiscard]] std::size_t CountBytes() const { return m_bytes->size(); }

    [[nodiscard]] std::vector<std::uint8_t>& GetBytes() { return *m_bytes; }
    // Takes the bytes out, leaving the array empty and the position at 0.
    [[nodiscard]] std::vector<std::uint8_t> detach();

private:
    std::unique_ptr<std::vector<std::uint8_t>> m_owned;
    std::vector<std::uint8_t>* m_bytes;
    std::uint64_t m_position = 0;
};

enum class FileMode { Read, Write };

// A file opened for reading or for writing (created or truncated). Failures throw
// GenericException naming the path and the system's reason.
class FileStream : public ByteStream {
public:
    FileStream(const std::filesystem::path& path, FileMode mode);
    ~FileStream() override;

    std::size_t read(void* buffer, std::size_t size) override;
    void write(const void* data, std::size_t size) override;
    void flush() override;

private:
    std::filesystem::path m_path;
    std::FILE* m_file = nullptr;
};

} // namespace ostrel
