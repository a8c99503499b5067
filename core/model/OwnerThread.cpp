#include "core/model/OwnerThread.h"

#include "core/model/ScriptItem.h"

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

namespace ostrel {

namespace {
// Written with stdio, not the logger: the process ends right after, and the logger may be what
// the offending thread was in the middle of. `done` is "changed" or "read"; `id` may be absent.
[[noreturn]] void abortWith(std::string_view done, std::string_view what, const long* id, std::thread::id owner)
{
    std::ostringstream text;
    text << "A live script tree was " << done << " off its document's thread: " << what;
    if (id)
        text << " item " << *id;
    text << " on thread " << std::this_thread::get_id() << ", owned by thread " << owner << '\n';
    const std::string message = text.str();
    std::fputs(message.c_str(), stderr);
    std::fflush(stderr);
    std::abort();
}
} // namespace

std::atomic<bool> OwnerThread::s_enforced { false };

void OwnerThread::fail(const ScriptItem& item) const
{
    const long id = item.getId();
    abortWith("changed", item.getRuntimeClass().name, &id, get());
}

void OwnerThread::fail(std::string_view what, long id) const { abortWith("changed", what, &id, get()); }

void OwnerThread::failRead(std::string_view what, const long* id) const { abortWith("read", what, id, get()); }

} // namespace ostrel
