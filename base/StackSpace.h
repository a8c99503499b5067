#pragma once
// How much of the calling thread's stack is still free. Recursive readers of outside input (a
// script nested a thousand levels deep) ask before each level, so that a nesting the stack cannot
// hold fails as bad input in every build, including the instrumented ones whose frames are several
// times larger, instead of overflowing the stack.

#include <cstddef>
#include <functional>

namespace ostrel {

// Bytes between the current stack position and the end of this thread's stack; the largest value
// when the bounds cannot be learnt (the caller's own limits then still hold).
[[nodiscard]] std::size_t freeStackBytes();

// Whoever runs code on a small stack of its own (a session's fiber) and can have a call made on
// a larger one meanwhile (the thread that runs the fibers).
class StackRoom {
public:
    // Runs `work`, which must not suspend, on the larger stack; what it throws comes out here.
    virtual void runWithRoom(const std::function<void()>& work) = 0;

protected:
    ~StackRoom() = default;
};

// Code running on a stack the thread did not start with (a session's fiber) is measured against
// that stack while one of these, made by whoever switches to it, lives; `room`, when given, is
// where runWithStackRoom sends its calls meanwhile.
class OtherStackScope {
public:
    explicit OtherStackScope(const void* lowestAddress, StackRoom* room = nullptr);
    ~OtherStackScope();
    OtherStackScope(const OtherStackScope&) = delete;
    OtherStackScope& operator=(const OtherStackScope&) = delete;

private:
    const void* m_previous;
    StackRoom* m_previousRoom;
};

// Runs `work`, which must not suspend, where the stack has room: on a fiber's StackRoom when
// there is one, here otherwise. For a call that goes deep once in a while (compiling and running
// a regular expression): each page of a fiber's stack it touched would stay with a session that
// waits, hundreds of them at a time in a load test.
void runWithStackRoom(const std::function<void()>& work);

// The room a recursive reader leaves free below its deepest level: enough for the work at that
// level (parsing, logging, throwing its error) in an instrumented build.
inline constexpr std::size_t STACK_RESERVE_BYTES = 512 * 1024;

} // namespace ostrel
