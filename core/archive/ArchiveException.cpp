/*
 * Builds the text of an archive failure from its cause and message, and keeps the cause and file
 * name apart for the catcher.
 */
#include "core/archive/ArchiveException.h"

namespace ostrel {

// causeName is static, so it can run before the members exist. An endOfFile failure reads "Archive
// error (end of file): ..."; fileName stays out of this text.
ArchiveException::ArchiveException(Cause cause, std::wstring message, std::wstring fileName)
    : GenericException(format(L"Archive error (%s): %s", causeName(cause), message))
    , m_cause(cause)
    , m_fileName(std::move(fileName))
{
}

ArchiveException::~ArchiveException() = default;

const wchar_t* ArchiveException::causeName(Cause cause) noexcept
{
    switch (cause) {
    case none:
        return L"none";
    case generic:
        return L"generic";
    case readOnly:
        return L"read only";
    case endOfFile:
        return L"end of file";
    case writeOnly:
        return L"write only";
    case badIndex:
        return L"bad index";
    case badClass:
        return L"bad class";
    case badSchema:
        return L"bad schema";
    case notSupported:
        return L"not supported";
    }
    return L"unknown";
}

} // namespace ostrel
