#pragma once
// A navigation of the raw engine ended in error: an HTTP status of 400 or above, or the
// transport library's error number for a failed exchange. Callers tell it from other failures by
// its type and read the code; the page (an error page's body, or an empty page) is placed all the
// same.

#include "base/GenericException.h"
#include "base/MessageText.h"

#include <cstdint>

namespace ostrel {

class BrowseErrorException : public GenericException {
public:
    // A request that cannot be sent at all (no URL the transport accepts), numbered as the
    // transport numbers a malformed URL.
    static constexpr std::uint32_t INVALID_REQUEST = 3;

    BrowseErrorException(std::uint32_t errorCode, const std::wstring& url)
        : GenericException(L"Navigation to %s failed with error %d", messageArgument(url), errorCode)
        , m_errorCode(errorCode)
    {
    }

    [[nodiscard]] std::uint32_t getErrorCode() const noexcept { return m_errorCode; }

private:
    std::uint32_t m_errorCode;
};

} // namespace ostrel
