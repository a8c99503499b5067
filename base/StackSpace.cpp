#include "base/StackSpace.h"

#include <pthread.h>

#include <cstdint>
#include <limits>

namespace ostrel {

namespace {

thread_local const void* t_otherStackLimit = nullptr;
thread_local StackRoom* t_stackRoom = nullptr;

// The lowest address of this thread's stack (stacks grow down here), learnt once per thread.
std::uintptr_t stackLimit()
{
    thread_local const std::uintptr_t limit = [] {
        pthread_attr_t attributes;
        if (pthread_getattr_np(pthread_self(), &attributes) != 0)
            return std::uintptr_t { 0 };
        void* base = nullptr;
        std::size_t size = 0;
        const bool known = pthread_attr_getstack(&attributes, &base, &size) == 0;
        pthread_attr_destroy(&attributes);
        return known ? reinterpret_cast<std::uintptr_t>(base) : std::uintptr_t { 0 };
    }();
    return limit;
}

} // namespace

OtherStackScope::OtherStackScope(const void* lowestAddress, StackRoom* room)
    : m_previous(t_otherStackLimit)
    , m_previousRoom(t_stackRoom)
{
    t_otherStackLimit = lowestAddress;
    t_stackRoom = room;
}

OtherStackScope::~OtherStackScope()
{
    t_otherStackLimit = m_previous;
    t_stackRoom = m_previousRoom;
}

void runWithStackRoom(const std::function<void()>& work)
{
    if (StackRoom* room = t_stackRoom)
        room->runWithRoom(work);
    else
        work();
}

std::size_t freeStackBytes()
{
    const std::uintptr_t limit = t_otherStackLimit ? reinterpret_cast<std::uintptr_t>(t_otherStackLimit) : stackLimit();
    // The address of a local stands for the current position; the builtin keeps an instrumented
    // build from placing it on a separate fake stack.
    const auto here = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
    if (limit == 0 || here <= limit)
        return limit == 0 ? std::numeric_limits<std::size_t>::max() : 0;
    return here - limit;
}

} // namespace ostrel
