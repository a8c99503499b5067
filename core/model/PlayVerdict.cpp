/*
 * Turns the counts of one play into a verdict and a one-line explanation. The constructor copies
 * the figures, so result and reasons work from the same numbers even if the play goes on.
 */
#include "core/model/PlayVerdict.h"

#include "core/model/Summary.h"
#include "base/Text.h"

namespace ostrel {

namespace {

constexpr std::wstring_view REASONS_TEXT = L"%d failed, %d timed out, %d failed checks, %d warnings";

} // namespace

PlayVerdict::PlayVerdict(const Summary& counts)
{
    const Summary copy(counts); // one consistent reading of counts other threads may change
    m_played = copy.getPlayed();
    m_failed = copy.getFailed();
    m_timeouts = copy.getTimeouts();
    m_assertions = copy.getAssertions();
    m_warnings = copy.getWarnings();
}

PlayVerdict::Result PlayVerdict::result() const
{
    if (m_failed > 0 || m_timeouts > 0 || m_assertions > 0 || m_warnings > 0)
        return Result::Failed;
    // Reached only with no trouble counted; a warning with nothing played is already Failed above.
    return m_played > 0 ? Result::Passed : Result::NotPlayed;
}

std::wstring PlayVerdict::reasons() const
{
    return format(REASONS_TEXT, m_failed, m_timeouts, m_assertions, m_warnings);
}

} // namespace ostrel
