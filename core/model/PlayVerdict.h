#pragma once
// Whether a play did what its script says, judged by its counts: the one rule by which the
// unattended desktop program sets its exit code and the console runner counts a played item as
// an error (and so sets its own); the reports' stylesheets read the archived counts and test
// them alike. A play failed when an item failed, timed out, failed an assertion or could only
// warn (a navigation that could not be executed, a link that was not found, a target window that
// was missing): each leaves part of the script undone. Otherwise it passed when it played
// anything.

#include <string>

namespace ostrel {

class Summary;

class PlayVerdict {
public:
    enum class Result { NotPlayed, Passed, Failed };

    // The counts are read once, here.
    explicit PlayVerdict(const Summary& counts);

    [[nodiscard]] Result result() const;
    [[nodiscard]] bool isFailed() const { return result() == Result::Failed; }
    // What failed, in the counts that decide: "1 failed, 0 timed out, 0 failed checks, 2 warnings".
    [[nodiscard]] std::wstring reasons() const;

private:
    int m_played = 0;
    int m_failed = 0;
    int m_timeouts = 0;
    int m_assertions = 0;
    int m_warnings = 0;
};

} // namespace ostrel
