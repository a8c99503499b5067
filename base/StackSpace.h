#pragma once
// How much of the calling thread's stack is still free. Recursive readers of outside input (a
// script nested a thousand levels deep) ask before each level, so that a nesting the stack cannot
// hold fails as bad input in every build, including the instrumented ones whose frames are several
// times larger, instead of overflowing the stack.

#include <cstddef>

namespace ostrel {

// Bytes between the current stack position and the end of this thread's stack; the largest value
// when the bounds cannot be learnt (the caller's own limits then still hold).
[[nodiscard]] std::size_t freeStackBytes();

// Code running on a stack the thread did not start with (a session's fiber) is measured against
// that stack while one of these, made by whoever switches to it, lives.
class OtherStackScope {
public:
    explicit OtherStackScope(const void* lowestAddress);
    ~OtherStackScope();
    OtherStackScope(const OtherStackScope&) = delete;
    OtherStackScope& operator=(const OtherStackScope&) = delete;

private:
    const void* m_previous;
};

// The room a recursive reader leaves free below its deepest level: enough for the work at that
// level (parsing, logging, throwing its error) in an instrumented build.
inline constexpr std::size_t STACK_RESERVE_BYTES = 512 * 1024;

} // namespace ostrel
