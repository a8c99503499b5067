#include "app/loadtest/SessionLoop.h"

#include "base/Logging.h"
#include "base/StackSpace.h"

#include <boost/context/fiber.hpp>
#include <boost/context/stack_context.hpp>

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <new>
#include <utility>

#include <malloc.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define OSTREL_FIBER_ASAN 1
#endif
#if __has_feature(thread_sanitizer)
#define OSTREL_FIBER_TSAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) && !defined(OSTREL_FIBER_ASAN)
#define OSTREL_FIBER_ASAN 1
#endif
#if defined(__SANITIZE_THREAD__) && !defined(OSTREL_FIBER_TSAN)
#define OSTREL_FIBER_TSAN 1
#endif
#ifdef OSTREL_FIBER_ASAN
#include <sanitizer/asan_interface.h>
#endif
#ifdef OSTREL_FIBER_TSAN
#include <sanitizer/tsan_interface.h>
#endif

namespace ostrel {

log4cpp::Category& SessionLoop::log = logCategory("SessionLoop");

namespace ctx = boost::context;

namespace {

// As much stack as a thread of its own would have: the play machinery and regular expressions
// recurse. Only the pages a session touches take memory.
constexpr std::size_t FIBER_STACK_BYTES = 8U * 1024U * 1024U;
// What sessions on threads of their own add to their nice value (LoadTestWorker::BELOW_NORMAL_NICE).
constexpr int NICE_INCREMENT = 5;
// The longest wait of a loop with nothing due (a wake ends it sooner).
constexpr std::chrono::milliseconds IDLE_WAIT { 60'000 };
// Exchanges a round starts before the loop sends them and takes the answers already in. Users
// that pause alike wake in one round: waiting for its end, every request went out only after all
// of them had been made, each held a handle and its buffers meanwhile, and an answer that came
// early was timed as late as the last (500 such users kept 460 handles of 5 KB, 40 to 70 now).
constexpr std::size_t EXCHANGES_BETWEEN_LOOKS = 8;
// A session sleeping at least this long gives back the stack pages below its frames: a waiting
// user then keeps only what its wait needs, not the deepest its play ever went. Shorter sleeps
// keep them, as refaulting them would cost more than they weigh.
constexpr std::chrono::milliseconds RELEASE_STACK_AFTER { 100 };
// What stays below the frame that suspends: the switch's own words and the next play's first
// frames. The play of a request stays within the page a timer sleeps in (the frames on its way to
// the network are small, and what goes deep for a moment, reading the script or running a regular
// expression, runs on the loop's stack: runWithStackRoom), so the pages below are touched only now
// and then (a session's first record of a response, a rare deep path) and go back at the next long
// sleep. Kept whole instead, each session held a second page for ever after one such visit.
constexpr std::uintptr_t KEPT_BELOW_FRAME_BYTES = 2U * 1024U;
// The pages at the top of a stack that every session's play writes (its first frames and the
// play of a request, which fit in one): made present in one call when the stack is handed out.
// Written one by one, each page cost a fault and the first also a page table, which on a virtual
// machine came to 40 to 60 us a session, against 5 for the call.
constexpr std::size_t FIRST_STACK_PAGES = 1;
// The free memory at the top of a malloc arena that stays mapped. The loop's sessions allocate
// from its thread's arena; at glibc's default (128 KB) nearly every round of exchanges trimmed the
// top that curl's freed transfer buffers left, each trim flushing the TLBs of the processors
// running the process and the next round faulting the pages in again: a twentieth of the loop's CPU.
constexpr int KEPT_ARENA_TOP_BYTES = 4 * 1024 * 1024;
// The most ranges one process_madvise call takes (the kernel's UIO_MAXIOV), and the most bytes
// (its MAX_RW_COUNT, as for writev: INT_MAX rounded down to a page).
constexpr std::size_t MAX_RANGES_PER_CALL = IOV_MAX;
constexpr std::size_t MAX_BATCH_BYTES = INT_MAX;
// The lowest bytes kept of a stack given back hold a mark, which a play that goes below them may
// write over on its way down. A session that sleeps at the same depth every time finds its mark
// whole, and then has nothing below to give back: asking the kernel anyway cost every long sleep a
// share of a call that walked the stack's page tables (a tenth of 500 waiting users' CPU, for
// nothing). The mark is small, as the play of a request comes within a few hundred bytes of it (a
// larger one was written over by every play); a frame that straddles it unwritten goes unseen, so
// every so many long sleeps the pages below go back whatever the mark says: a rare deep play keeps
// them for a while at most.
constexpr std::size_t STACK_MARK_WORDS = 8;
constexpr unsigned RELEASE_STACK_EVERY = 16;
constexpr std::uint64_t STACK_MARK = 0x6b72616d5f6b7473ULL;

thread_local SessionLoop::Fiber* t_running = nullptr;
thread_local SessionLoop* t_loop = nullptr;

} // namespace

// One session's fiber. The sanitizers are told of every switch between the loop's stack and a
// fiber's, which they cannot see for themselves.
struct SessionLoop::Fiber final : http::TransferLoop::Task, StackRoom {
    enum class Wait { None, Exchange, Timer, Signal };

    Fiber(SessionLoop& owner, std::shared_ptr<Session> played)
        : loop(owner)
        , session(std::move(played))
    {
    }

    void suspend() override
    {
        waiting = Wait::Exchange;
        loop.yield(*this);
    }
    void runWithRoom(const std::function<void()>& work) override { loop.callOnLoopStack(*this, work); }

    SessionLoop& loop;
    std::shared_ptr<Session> session;
    ctx::fiber context; // the session's, while it is suspended
    ctx::fiber back; // the loop's, while the session runs
    Wait waiting = Wait::None;
    const SessionLoop::Signal* signal = nullptr; // what a Wait::Signal waits for
    bool ended = false;
    bool releaseStack = false; // set by a long sleep: the loop gives back the unused stack
    const void* suspendedAt = nullptr; // the frame that last suspended the session
    // Up to where the stack was last given back, its mark just above (0: never), and the long
    // sleeps since that found nothing to give back.
    std::uintptr_t releasedBelow = 0;
    unsigned sleepsSinceRelease = 0;
    // Where the fiber's stack and the loop's lie (for the address sanitizer).
    const void* stackBottom = nullptr;
    std::size_t stackSize = 0;
    const void* loopBottom = nullptr;
    std::size_t loopSize = 0;
    void* tsanFiber = nullptr;
    // A call the session has the loop make on the loop's own stack, and what it threw.
    const std::function<void()>* loopCall = nullptr;
    std::exception_ptr loopCallFailure;
};

namespace {

std::uintptr_t pageBytes()
{
    static const auto PAGE = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    return PAGE;
}

// The mark's words depend on where they lie: stale words of another depth do not pass for it.
// Below a suspended frame, which the address sanitizer may still hold poisoned from the play.
[[gnu::no_sanitize_address]] void markStack(std::uintptr_t at) noexcept
{
    auto* word = reinterpret_cast<volatile std::uint64_t*>(at);
    for (std::size_t i = 0; i < STACK_MARK_WORDS; ++i)
        word[i] = STACK_MARK ^ (at + i);
}

[[gnu::no_sanitize_address]] bool stackMarkWhole(std::uintptr_t at) noexcept
{
    const auto* word = reinterpret_cast<const volatile std::uint64_t*>(at);
    for (std::size_t i = 0; i < STACK_MARK_WORDS; ++i)
        if (word[i] != (STACK_MARK ^ (at + i)))
            return false;
    return true;
}

} // namespace

// The fibers' stacks, FIBER_STACK_BYTES each with a guard page at the bottom, mapped in blocks of
// STACKS_PER_BLOCK and unmapped a block at a time when the loop goes. A stack of its own per
// fiber cost every session a map, a protection change and an unmap, and each unmap stopped every
// processor running the process to flush its TLB: 500 waiting users spent a sixth of their CPU
// there. The stack of an ended fiber is used again once the pages it touched have gone back with
// the round's other ranges (releaseUnusedStacks).
class SessionLoop::StackPool {
public:
    static constexpr std::size_t STACKS_PER_BLOCK = 64;

    StackPool() = default;
    StackPool(const StackPool&) = delete;
    StackPool& operator=(const StackPool&) = delete;
    ~StackPool()
    {
        for (void* block : m_blocks)
            static_cast<void>(::munmap(block, STACKS_PER_BLOCK * FIBER_STACK_BYTES));
    }

    // The bottom of a free stack (its guard page); throws std::bad_alloc when none can be mapped.
    char* take()
    {
        if (m_free.empty())
            addBlock();
        char* bottom = m_free.back();
        m_free.pop_back();
#ifdef OSTREL_FIBER_ASAN
        // The fiber that had it left without returning from its lowest frames: their red zones
        // would still be marked in the shadow of the stack the next fiber writes.
        ASAN_UNPOISON_MEMORY_REGION(bottom + pageBytes(), FIBER_STACK_BYTES - pageBytes());
#endif
#ifdef MADV_POPULATE_WRITE
        // Kernels before 5.14 do not know the advice: the pages then come as they are written.
        const std::size_t first = FIRST_STACK_PAGES * pageBytes();
        static_cast<void>(::madvise(bottom + FIBER_STACK_BYTES - first, first, MADV_POPULATE_WRITE));
#endif
        return bottom;
    }
    // A stack whose fiber has ended, free once its pages are given back.
    void giveBack(char* bottom) noexcept
    {
        try {
            m_ended.push_back(bottom);
        } catch (const std::bad_alloc&) {
            // Never used again: it goes with its block.
        }
    }
    // The pages of the ended stacks have gone back: they may be used again.
    void endedStacksReleased() noexcept
    {
        try {
            m_free.insert(m_free.end(), m_ended.begin(), m_ended.end());
        } catch (const std::bad_alloc&) {
            // Those stacks are not used again.
        }
        m_ended.clear();
    }
    [[nodiscard]] const std::vector<char*>& ended() const { return m_ended; }

private:
    void addBlock()
    {
        const std::size_t bytes = STACKS_PER_BLOCK * FIBER_STACK_BYTES;
        void* mapped
            = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (mapped == MAP_FAILED)
            throw std::bad_alloc();
        auto* block = static_cast<char*>(mapped);
        try {
            m_blocks.push_back(block);
        } catch (...) {
            ::munmap(block, bytes);
            throw;
        }
        m_free.reserve(m_free.size() + STACKS_PER_BLOCK);
        // Taken from the end: the block's first stack goes first.
        for (std::size_t i = STACKS_PER_BLOCK; i-- > 0;) {
            char* bottom = block + i * FIBER_STACK_BYTES;
            // A stack without its guard page is not handed out: an overflow would run into the next.
            if (::mprotect(bottom, pageBytes(), PROT_NONE) == 0)
                m_free.push_back(bottom);
        }
        if (m_free.empty())
            throw std::bad_alloc();
    }

    std::vector<char*> m_blocks;
    std::vector<char*> m_free;
    std::vector<char*> m_ended;
};

namespace {

// A stack of the loop's pool, remembering where it lies.
class RecordedStack {
public:
    RecordedStack(SessionLoop::Fiber& fiber, SessionLoop::StackPool& pool)
        : m_fiber(fiber)
        , m_pool(pool)
    {
    }
    ctx::stack_context allocate()
    {
        char* bottom = m_pool.take();
        ctx::stack_context stack;
        stack.size = FIBER_STACK_BYTES;
        stack.sp = bottom + FIBER_STACK_BYTES;
        m_fiber.stackBottom = bottom;
        m_fiber.stackSize = stack.size;
        return stack;
    }
    void deallocate(ctx::stack_context& stack) noexcept { m_pool.giveBack(static_cast<char*>(stack.sp) - stack.size); }

private:
    SessionLoop::Fiber& m_fiber;
    SessionLoop::StackPool& m_pool;
};

} // namespace

SessionLoop::SessionLoop()
    : m_stacks(std::make_unique<StackPool>())
{
}

SessionLoop::~SessionLoop()
{
    // Sessions end only by their own stop: ask, then let the loop run them to their end.
    quit();
    if (m_thread.joinable())
        m_thread.join();
}

void SessionLoop::quit()
{
    {
        std::lock_guard guard(m_lock);
        m_quit = true;
        if (!m_thread.joinable())
            return;
    }
    wake();
}

bool SessionLoop::add(std::shared_ptr<Session> session)
{
    {
        std::lock_guard guard(m_lock);
        m_incoming.push_back(std::move(session));
        ++m_sessions;
        if (!m_thread.joinable()) {
            try {
                m_thread = std::thread([this] { run(); });
            } catch (const std::system_error&) {
                m_incoming.clear();
                m_sessions = 0;
                logError(log, L"The thread of the session loop cannot be started");
                return false;
            }
        }
    }
    wake();
    return true;
}

void SessionLoop::wake()
{
    m_woken.store(true);
    m_transfers.wake();
}

std::size_t SessionLoop::sessionCount() const
{
    std::lock_guard guard(m_lock);
    return m_sessions;
}

SessionLoop* SessionLoop::current() { return t_running ? t_loop : nullptr; }

http::TransferLoop::Task& SessionLoop::currentTask()
{
    assert(t_running && t_loop == this); // only a session of this loop waits on its exchanges
    return *t_running;
}

bool SessionLoop::sleepUntil(Clock::time_point due)
{
    Fiber* fiber = t_running;
    assert(fiber && t_loop == this); // a wait on the loop's own stack would stop every session
    if (fiber->session->stopRequested())
        return true;
    fiber->waiting = Fiber::Wait::Timer;
    fiber->releaseStack = due - Clock::now() >= RELEASE_STACK_AFTER;
    m_timers.emplace(due, fiber);
    yield(*fiber);
    return fiber->session->stopRequested();
}

void SessionLoop::Signal::raise()
{
    // Before the wake: the loop looks at the signals after it has taken the wake.
    m_raised.store(true);
    m_loop.wake();
}

void SessionLoop::waitFor(Signal& signal)
{
    Fiber* fiber = t_running;
    assert(
        fiber && t_loop == this && &signal.m_loop == this); // a wait on the loop's own stack would stop every session
    if (signal.m_raised.exchange(false))
        return;
    fiber->waiting = Fiber::Wait::Signal;
    fiber->signal = &signal;
    m_signalWaits.push_back(fiber);
    yield(*fiber);
    fiber->signal = nullptr;
    signal.m_raised.store(false);
}

void SessionLoop::run()
{
    t_loop = this;
#ifdef __GLIBC__
    static std::once_flag arenaTopKept;
    std::call_once(arenaTopKept, [] { static_cast<void>(::mallopt(M_TRIM_THRESHOLD, KEPT_ARENA_TOP_BYTES)); });
#endif
    // Below normal priority, as sessions on threads of their own: the desktop program stays
    // responsive under load. On Linux the nice value of a thread id applies to that thread alone.
    const auto self = static_cast<id_t>(::gettid());
    errno = 0;
    if (const int current = ::getpriority(PRIO_PROCESS, self); errno == 0)
        static_cast<void>(::setpriority(PRIO_PROCESS, self, current + NICE_INCREMENT));
#ifdef OSTREL_FIBER_TSAN
    m_loopTsanFiber = __tsan_get_current_fiber();
#endif
#if defined(SYS_pidfd_open) && defined(SYS_process_madvise)
    m_self = UniqueFd(static_cast<int>(::syscall(SYS_pidfd_open, ::getpid(), 0U)));
#endif
    for (;;) {
        if (m_woken.exchange(false)) {
            takeNew();
            wakeStopped();
            wakeSignalled();
        }
        std::size_t startedSinceLook = 0;
        while (!m_ready.empty()) {
            Fiber* fiber = m_ready.front();
            m_ready.pop_front();
            resume(*fiber);
            if (fiber->waiting == Fiber::Wait::Exchange && ++startedSinceLook >= EXCHANGES_BETWEEN_LOOKS) {
                startedSinceLook = 0;
                resumeAnswered();
            }
        }
        releaseUnusedStacks();
        // A round mostly ends no session: the list of hundreds is walked only when one did.
        if (std::exchange(m_fiberEnded, false))
            std::erase_if(m_fibers, [](const auto& fiber) { return fiber->ended; });
        {
            std::lock_guard guard(m_lock);
            m_sessions = m_fibers.size() + m_incoming.size();
            if (m_quit && m_sessions == 0)
                break;
        }
        m_transfers.poll(nextWait(), m_answered);
        for (http::TransferLoop::Task* task : m_answered) {
            auto* fiber = static_cast<Fiber*>(task);
            fiber->waiting = Fiber::Wait::None;
            m_ready.push_back(fiber);
        }
        const Clock::time_point now = Clock::now();
        while (!m_timers.empty() && m_timers.begin()->first <= now) {
            Fiber* fiber = m_timers.begin()->second;
            m_timers.erase(m_timers.begin());
            fiber->waiting = Fiber::Wait::None;
            m_ready.push_back(fiber);
        }
    }
    t_loop = nullptr;
}

void SessionLoop::resumeAnswered()
{
    // Each answered session goes on at once and gives its handle back for the next. What they
    // start now is sent and answered with the round's end or a later look: a round stays as long
    // as the sessions ready at its start, however fast the answers come.
    m_transfers.poll(std::chrono::milliseconds(0), m_answered);
    for (http::TransferLoop::Task* task : m_answered) {
        auto* fiber = static_cast<Fiber*>(task);
        fiber->waiting = Fiber::Wait::None;
        resume(*fiber);
    }
}

std::chrono::milliseconds SessionLoop::nextWait() const
{
    if (!m_ready.empty() || m_woken.load())
        return std::chrono::milliseconds(0);
    if (m_timers.empty())
        return IDLE_WAIT;
    // Rounded up: a wait that ends a little early would only wait again.
    const auto left = m_timers.begin()->first - Clock::now();
    return std::clamp(std::chrono::ceil<std::chrono::milliseconds>(left), std::chrono::milliseconds(0), IDLE_WAIT);
}

void SessionLoop::takeNew()
{
    std::vector<std::shared_ptr<Session>> incoming;
    bool quit = false;
    {
        std::lock_guard guard(m_lock);
        incoming.swap(m_incoming);
        quit = m_quit;
    }
    for (auto& session : incoming) {
        try {
            start(session);
        } catch (const std::exception& e) {
            logError(log, L"A session cannot be played on the loop: %s", fromUtf8(e.what()));
            session->abandon();
        }
    }
    if (quit)
        for (const auto& fiber : m_fibers)
            fiber->session->requestStop();
}

void SessionLoop::start(const std::shared_ptr<Session>& session)
{
    {
        auto fiber = std::make_unique<Fiber>(*this, session);
        Fiber& started = *fiber;
        started.context
            = ctx::fiber(std::allocator_arg, RecordedStack(started, *m_stacks), [&started](ctx::fiber&& back) {
                  started.back = std::move(back);
#ifdef OSTREL_FIBER_ASAN
                  __sanitizer_finish_switch_fiber(nullptr, &started.loopBottom, &started.loopSize);
#endif
                  started.session->runOnLoop();
                  started.ended = true;
#ifdef OSTREL_FIBER_ASAN
                  __sanitizer_start_switch_fiber(nullptr, started.loopBottom, started.loopSize);
#endif
#ifdef OSTREL_FIBER_TSAN
                  __tsan_switch_to_fiber(started.loop.m_loopTsanFiber, 0);
#endif
                  return std::move(started.back);
              });
#ifdef OSTREL_FIBER_TSAN
        started.tsanFiber = __tsan_create_fiber(0);
#endif
        m_fibers.push_back(std::move(fiber));
        m_ready.push_back(&started);
    }
}

void SessionLoop::wakeStopped()
{
    for (auto at = m_timers.begin(); at != m_timers.end();) {
        Fiber* fiber = at->second;
        if (fiber->session->stopRequested()) {
            at = m_timers.erase(at);
            fiber->waiting = Fiber::Wait::None;
            m_ready.push_back(fiber);
        } else {
            ++at;
        }
    }
}

void SessionLoop::wakeSignalled()
{
    std::erase_if(m_signalWaits, [this](Fiber* fiber) {
        if (!fiber->signal->m_raised.load())
            return false;
        fiber->waiting = Fiber::Wait::None;
        m_ready.push_back(fiber);
        return true;
    });
}

void SessionLoop::callOnLoopStack(Fiber& fiber, const std::function<void()>& work)
{
    if (t_running != &fiber) { // not from the fiber's play (its client used after its end): here
        work();
        return;
    }
    fiber.loopCall = &work;
    yield(fiber);
    if (fiber.loopCallFailure)
        std::rethrow_exception(std::exchange(fiber.loopCallFailure, nullptr));
}

void SessionLoop::resume(Fiber& fiber)
{
    switchTo(fiber);
    // The calls the session asks to have made on this stack: each made, the session goes on at once.
    while (fiber.loopCall && !fiber.ended) {
        try {
            (*std::exchange(fiber.loopCall, nullptr))();
        } catch (...) {
            fiber.loopCallFailure = std::current_exception();
        }
        switchTo(fiber);
    }
    if (fiber.releaseStack && !fiber.ended) {
        fiber.releaseStack = false;
        noteUnusedStack(fiber);
    }
    if (fiber.ended) {
        m_fiberEnded = true;
#ifdef OSTREL_FIBER_TSAN
        __tsan_destroy_fiber(fiber.tsanFiber);
#endif
        fiber.session.reset(); // the session goes on the loop's thread, outside any fiber
    }
}

void SessionLoop::switchTo(Fiber& fiber)
{
    t_running = &fiber;
#ifdef OSTREL_FIBER_ASAN
    void* fakeStack = nullptr;
    __sanitizer_start_switch_fiber(&fakeStack, fiber.stackBottom, fiber.stackSize);
#endif
#ifdef OSTREL_FIBER_TSAN
    __tsan_switch_to_fiber(fiber.tsanFiber, 0);
#endif
    {
        const OtherStackScope onFiber(fiber.stackBottom, &fiber);
        fiber.context = std::move(fiber.context).resume();
    }
#ifdef OSTREL_FIBER_ASAN
    __sanitizer_finish_switch_fiber(fakeStack, nullptr, nullptr);
#endif
    t_running = nullptr;
}

void SessionLoop::noteUnusedStack(Fiber& fiber)
{
    // The stack grows down: what lies below the suspended frames holds nothing live. The guard
    // page at the bottom stays as it is.
    const std::uintptr_t PAGE = pageBytes();
    const auto bottom = reinterpret_cast<std::uintptr_t>(fiber.stackBottom) + PAGE;
    const auto top = reinterpret_cast<std::uintptr_t>(fiber.stackBottom) + fiber.stackSize;
    const auto frame = reinterpret_cast<std::uintptr_t>(fiber.suspendedAt);
    if (frame <= bottom + KEPT_BELOW_FRAME_BYTES || frame > top)
        return; // not a frame of this stack, or nothing deep below it: leave it all
    const std::uintptr_t unused = (frame - KEPT_BELOW_FRAME_BYTES) & ~(PAGE - 1);
    if (unused <= bottom)
        return;
    // Given back to this depth before, and no play has gone below since.
    if (fiber.releasedBelow == unused && ++fiber.sleepsSinceRelease < RELEASE_STACK_EVERY && stackMarkWhole(unused))
        return;
    fiber.releasedBelow = unused;
    fiber.sleepsSinceRelease = 0;
    markStack(unused);
    try {
        m_unusedStacks.push_back(iovec { reinterpret_cast<void*>(bottom), unused - bottom });
    } catch (const std::bad_alloc&) {
        static_cast<void>(::madvise(reinterpret_cast<void*>(bottom), unused - bottom, MADV_DONTNEED));
    }
}

#if defined(SYS_pidfd_open) && defined(SYS_process_madvise)
namespace {

// Gives the ranges back in as few process_madvise calls as the kernel takes; the index of the
// first range it did not (all of them: the ranges' count). The kernel reads a call's ranges as it
// reads a writev's, at most MAX_BATCH_BYTES of them, and answers with the bytes it got through:
// a call is given no more, and one that stopped part way goes on from where it stopped. Every
// sleeping session's first release is some 8 MB below its frames, so that a round of 500 sessions
// starting together holds about 4 GB of ranges: asked in one call and answered for the first 2 GB,
// the round then gave each of the 500 ranges back again one call at a time. `batches` goes false
// when the kernel refuses the call (before 6.13 it takes no MADV_DONTNEED there).
std::size_t releaseInBatches(int self, std::vector<iovec>& ranges, bool& batches) noexcept
{
    const std::size_t maxBytes = MAX_BATCH_BYTES & ~(pageBytes() - 1);
    std::size_t at = 0;
    while (at < ranges.size()) {
        std::size_t count = 0;
        std::size_t bytes = 0;
        while (at + count < ranges.size() && count < MAX_RANGES_PER_CALL
            && bytes + ranges[at + count].iov_len <= maxBytes) {
            bytes += ranges[at + count].iov_len;
            ++count;
        }
        if (count == 0)
            return at; // a range larger than a call takes: by itself
        const long done = ::syscall(SYS_process_madvise, self, &ranges[at], count, MADV_DONTNEED, 0U);
        if (done <= 0) {
            if (done < 0 && (errno == EINVAL || errno == ENOSYS || errno == EPERM))
                batches = false;
            return at;
        }
        // Past what was done: whole ranges, then the front of the one the call stopped in.
        auto rest = static_cast<std::size_t>(done);
        while (at < ranges.size() && rest >= ranges[at].iov_len)
            rest -= ranges[at++].iov_len;
        if (rest > 0 && at < ranges.size()) {
            ranges[at].iov_base = static_cast<char*>(ranges[at].iov_base) + rest;
            ranges[at].iov_len -= rest;
        }
    }
    return at;
}

} // namespace
#endif

void SessionLoop::releaseUnusedStacks() noexcept
{
    // The stacks of fibers that ended go back whole, above their guard pages, with the others.
    const std::uintptr_t page = pageBytes();
    for (char* bottom : m_stacks->ended()) {
        try {
            m_unusedStacks.push_back(iovec { bottom + page, FIBER_STACK_BYTES - page });
        } catch (const std::bad_alloc&) {
            static_cast<void>(::madvise(bottom + page, FIBER_STACK_BYTES - page, MADV_DONTNEED));
        }
    }
    if (m_unusedStacks.empty()) {
        m_stacks->endedStacksReleased();
        return;
    }
    // One call for the round's ranges: the kernel then interrupts the processors that run
    // other threads of the process once to flush their TLBs, not once for every fiber.
    // Kernels before 6.13 refuse MADV_DONTNEED there (and before 6.16 flush per range anyway):
    // then each range goes by itself.
    std::size_t left = 0; // the first range not yet given back
#if defined(SYS_pidfd_open) && defined(SYS_process_madvise)
    if (m_batchRelease && m_self.isValid())
        left = releaseInBatches(m_self.get(), m_unusedStacks, m_batchRelease);
#endif
    for (std::size_t i = left; i < m_unusedStacks.size(); ++i)
        static_cast<void>(::madvise(m_unusedStacks[i].iov_base, m_unusedStacks[i].iov_len, MADV_DONTNEED));
    m_unusedStacks.clear();
    m_stacks->endedStacksReleased();
}

void SessionLoop::yield(Fiber& fiber)
{
    fiber.suspendedAt = __builtin_frame_address(0);
#ifdef OSTREL_FIBER_ASAN
    void* fakeStack = nullptr;
    __sanitizer_start_switch_fiber(&fakeStack, fiber.loopBottom, fiber.loopSize);
#endif
#ifdef OSTREL_FIBER_TSAN
    __tsan_switch_to_fiber(m_loopTsanFiber, 0);
#endif
    fiber.back = std::move(fiber.back).resume();
#ifdef OSTREL_FIBER_ASAN
    __sanitizer_finish_switch_fiber(fakeStack, &fiber.loopBottom, &fiber.loopSize);
#endif
}

} // namespace ostrel
