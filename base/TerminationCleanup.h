#pragma once
// What this process leaves behind when SIGTERM ends it: its private folders and the process groups
// of the helper programs it started. install() catches SIGTERM; the handler only writes a byte to a
// pipe, and a thread of its own then ends the registered process groups, removes the registered
// folders and ends the process by SIGTERM again with the default action, so whoever sent it sees
// the usual end. Entries come and go with Registration objects.

#include <filesystem>
#include <sys/types.h>

namespace ostrel {

class TerminationCleanup {
public:
    // Removes a folder (with all in it) and/or kills a process group with SIGKILL on SIGTERM while
    // it lives. A group must be unregistered (the object destroyed or release()d) before its
    // leader is reaped, so a reused id is never killed.
    class Registration {
    public:
        Registration() = default;
        explicit Registration(std::filesystem::path folder, pid_t processGroup = 0);
        // Held in place by its owner and replaced by assignment only.
        Registration(Registration&& other) = delete;
        Registration& operator=(Registration&& other) noexcept;
        Registration(const Registration&) = delete;
        Registration& operator=(const Registration&) = delete;
        ~Registration() { release(); }

        // Forgets the entry now; waits while a cleanup is at work.
        void release();

    private:
        unsigned long m_id = 0;
    };

    // Catches SIGTERM for the rest of the process's life; later calls do nothing. Entries
    // registered before it are kept and honoured.
    static void install();
};

} // namespace ostrel
