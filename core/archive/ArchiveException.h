#pragma once
// Failure of an archive while it reads or writes: the cause tells a catcher what went wrong, the
// message says it in words for the user, with what was being read where that helps.

#include "base/GenericException.h"

#include <string>

namespace ostrel {

class ArchiveException : public GenericException {
public:
    enum Cause {
        none = 0,
        generic, // malformed value (for example a time stamp the reader cannot parse)
        readOnly, // a store operation on an archive that reads
        endOfFile, // the data ends before the value that was asked for
        writeOnly, // a load operation on an archive that writes
        badIndex, // an object or class reference to nothing that was read
        badClass, // a class name that is not registered, too long, or of the wrong kind
        badSchema, // a stored schema the class cannot read, or a malformed document structure
        notSupported // an object of a class that cannot be archived
    };

    ArchiveException(Cause cause, std::wstring message, std::wstring fileName = {});
    ArchiveException(const ArchiveException&) = default;
    ArchiveException& operator=(const ArchiveException&) = default;
    ~ArchiveException() override;

    [[nodiscard]] Cause getCause() const noexcept { return m_cause; }
    // The file name text some failures carry ("The Ostrel file", "Bad format for time stamp").
    [[nodiscard]] const std::wstring& getFileName() const noexcept { return m_fileName; }
    // A short name of the cause, as it appears in messages ("end of file", "bad class" ...).
    [[nodiscard]] static const wchar_t* causeName(Cause cause) noexcept;

private:
    Cause m_cause;
    std::wstring m_fileName;
};

} // namespace ostrel
