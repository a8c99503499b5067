#pragma once
// Internal to this layer: runs an io_context on the calling thread until a condition holds or a
// deadline passes. Asio handlers therefore only ever run inside our own waits, on the owner's
// thread, and no thread of ours blocks without a deadline.

#include "platform/devtools/Transport.h"

#include <boost/asio/io_context.hpp>

namespace ostrel::devtools {

// True when `done` holds; false when the deadline passed or no work is left first.
template <typename Done> bool runUntil(boost::asio::io_context& io, Deadline until, Done done)
{
    io.restart();
    io.poll();
    while (!done()) {
        if (Clock::now() >= until)
            return false;
        io.restart();
        if (io.run_one_until(until) == 0)
            return done();
    }
    return true;
}

} // namespace ostrel::devtools
