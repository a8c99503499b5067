#include "base/TerminationCleanup.h"

#include "base/UniqueFd.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <mutex>
#include <new>
#include <thread>
#include <utility>

namespace ostrel {

namespace {

struct Entry {
    std::filesystem::path folder;
    pid_t processGroup = 0;
};

struct CleanupState {
    std::mutex lock;
    std::map<unsigned long, Entry> entries;
    unsigned long lastId = 0;
    std::once_flag installed;
};

// Never destroyed: the cleanup thread may need it while the process ends its static objects.
CleanupState& state()
{
    alignas(CleanupState) static unsigned char storage[sizeof(CleanupState)];
    static CleanupState* const made = ::new (storage) CleanupState();
    return *made;
}

// Written by the handler; set once before the handler is installed.
int wakeWrite = -1;

extern "C" void onTerminate(int /*signal*/)
{
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(wakeWrite, &byte, 1);
    errno = saved;
}

[[noreturn]] void cleanUpAndEnd(int wakeRead)
{
    char byte = 0;
    while (::read(wakeRead, &byte, 1) < 0 && errno == EINTR) { }
    CleanupState& cleanup = state();
    // Held to the end: no entry is released (and no group leader reaped) while this works.
    const std::lock_guard guard(cleanup.lock);
    for (const auto& [id, entry] : cleanup.entries)
        if (entry.processGroup > 0)
            ::kill(-entry.processGroup, SIGKILL);
    for (const auto& [id, entry] : cleanup.entries) {
        std::error_code ignored;
        if (!entry.folder.empty())
            std::filesystem::remove_all(entry.folder, ignored);
    }
    ::signal(SIGTERM, SIG_DFL);
    sigset_t term;
    sigemptyset(&term);
    sigaddset(&term, SIGTERM);
    ::pthread_sigmask(SIG_UNBLOCK, &term, nullptr);
    ::kill(::getpid(), SIGTERM);
    // The signal ends the process; should it be held up, nothing here returns.
    for (;;)
        ::pause();
}

} // namespace

TerminationCleanup::Registration::Registration(std::filesystem::path folder, pid_t processGroup)
{
    CleanupState& cleanup = state();
    const std::lock_guard guard(cleanup.lock);
    m_id = ++cleanup.lastId;
    cleanup.entries.emplace(m_id, Entry { std::move(folder), processGroup });
}

TerminationCleanup::Registration& TerminationCleanup::Registration::operator=(Registration&& other) noexcept
{
    if (this != &other) {
        release();
        m_id = std::exchange(other.m_id, 0);
    }
    return *this;
}

void TerminationCleanup::Registration::release()
{
    if (m_id == 0)
        return;
    CleanupState& cleanup = state();
    const std::lock_guard guard(cleanup.lock);
    cleanup.entries.erase(std::exchange(m_id, 0));
}

void TerminationCleanup::install()
{
    std::call_once(state().installed, [] {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0)
            return;
        // A full pipe (a storm of signals) must not block the handler: one byte is enough.
        ::fcntl(fds[1], F_SETFL, O_NONBLOCK);
        wakeWrite = fds[1];
        // The cleanup thread takes SIGTERM's default action only once it has done its work.
        std::thread([read = UniqueFd(fds[0])] { cleanUpAndEnd(read.get()); }).detach();
        struct sigaction action { };
        action.sa_handler = onTerminate;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        ::sigaction(SIGTERM, &action, nullptr);
    });
}

} // namespace ostrel
