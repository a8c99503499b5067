#pragma once
// The one thread that may change a live script tree, and the check that holds every change to
// it. Other threads hand their results over a queue the owner drains; a change from anywhere else
// is a fault of the program, never of its input, so checked builds stop at once and say which
// item and which thread.

#include <atomic>
#include <string_view>
#include <thread>

// Always checked: builds without NDEBUG and every sanitizer build. A release build checks only in a
// process that asks for it (every test program does, through OwnerThread::enforce); the release
// programs leave it off.
#if !defined(NDEBUG) || defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define OSTREL_OWNER_THREAD_CHECK 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)             \
    || __has_feature(undefined_behavior_sanitizer)
#define OSTREL_OWNER_THREAD_CHECK 1
#endif
#endif
#ifndef OSTREL_OWNER_THREAD_CHECK
#define OSTREL_OWNER_THREAD_CHECK 0
#endif

namespace ostrel {

class ScriptItem;

// Held by each document: the thread that made it owns it until the document is handed on.
class OwnerThread {
public:
    static constexpr bool CHECKED = OSTREL_OWNER_THREAD_CHECK != 0;

    // Turns the check on in a release build, for the whole process (test programs call it first
    // thing); checked builds check whatever this says.
    static void enforce() { s_enforced.store(true, std::memory_order_relaxed); }
    [[nodiscard]] static bool enforced() { return CHECKED || s_enforced.load(std::memory_order_relaxed); }

    OwnerThread() = default;
    OwnerThread(const OwnerThread&) = delete;
    OwnerThread& operator=(const OwnerThread&) = delete;

    [[nodiscard]] std::thread::id get() const { return m_owner.load(std::memory_order_acquire); }
    // Hands the tree to another thread: called by the thread that built it, before the new owner
    // starts on it (a load-test session builds its private copy, then plays it on its thread).
    void set(std::thread::id owner) { m_owner.store(owner, std::memory_order_release); }
    // The calling thread takes the tree over; the same hand-over, made from the receiving side
    // while the former owner is known to be done with it (it waits, or has been joined).
    void claim() { set(std::this_thread::get_id()); }
    [[nodiscard]] bool isCurrent() const { return get() == std::this_thread::get_id(); }

    // Where the check is on: aborts, naming the item (type and id) and both threads, when the
    // calling thread is not the owner. `what` names a change that has no item (a views update).
    void check(const ScriptItem& item) const
    {
        if (enforced() && !isCurrent())
            fail(item);
    }
    void check(std::string_view what, long id) const
    {
        if (enforced() && !isCurrent())
            fail(what, id);
    }
    // The same for reading what only the owner reads, as it alone changes it (the document's item
    // cache): `what` names the read, with the item's id when it has one.
    void checkRead(std::string_view what, long id) const
    {
        if (enforced() && !isCurrent())
            failRead(what, &id);
    }
    void checkRead(std::string_view what) const
    {
        if (enforced() && !isCurrent())
            failRead(what, nullptr);
    }

private:
    [[noreturn]] void fail(const ScriptItem& item) const;
    [[noreturn]] void fail(std::string_view what, long id) const;
    [[noreturn]] void failRead(std::string_view what, const long* id) const;

    std::atomic<std::thread::id> m_owner { std::this_thread::get_id() };
    static std::atomic<bool> s_enforced;
};

} // namespace ostrel
