/*
 * Reads the detail for the wide message before moving it into the member.
 */
#include "platform/smtp/SmtpError.h"

namespace ostrel::smtp {

SmtpError::SmtpError(Kind kind, std::string detail)
    : GenericException(fromUtf8(detail))
    , m_kind(kind)
    , m_detail(std::move(detail))
{
}

} // namespace ostrel::smtp
