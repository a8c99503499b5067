#pragma once
// Where the log views read from, incrementally: each read() returns only what was added since the
// last one. The program's log and the server log are files that other code (and other
// programs) append to; the request log is the capture layer's in-memory log, trimmed at its front.

#include <boost/signals2/connection.hpp>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

namespace ostrel {

class LogProvider {
public:
    virtual ~LogProvider() = default;
    // Text added since the last read (UTF-8); empty when nothing was. Never throws.
    [[nodiscard]] virtual std::string read() = 0;
};

// A file others append to. The first read starts at most FIRST_READ bytes before the end, at the
// line that begins there; a file that shrank (rotated, truncated) is read again from its start;
// a missing file reads as empty until it appears.
class FileLogProvider : public LogProvider {
public:
    static constexpr std::uintmax_t FIRST_READ = 4096;
    // Upper bound of one read, so that a burst of logging cannot stall the interface thread.
    static constexpr std::uintmax_t MAX_READ = 256 * 1024;

    explicit FileLogProvider(std::filesystem::path file);
    [[nodiscard]] std::string read() override;

private:
    std::filesystem::path m_file;
    std::uintmax_t m_position = 0;
    bool m_started = false;
};

// The request log of the capture layer. Appends (on any thread) only raise a flag; read() copies
// the new part on the reader's thread.
class RequestLogProvider : public LogProvider {
public:
    RequestLogProvider();
    [[nodiscard]] std::string read() override;

private:
    std::atomic<bool> m_changed { true };
    std::uint64_t m_position = 0;
    boost::signals2::scoped_connection m_updated;
};

} // namespace ostrel
