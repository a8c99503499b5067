#include "core/model/OwnerThread.h"

#include "core/model/ScriptItem.h"

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

namespace ostrel {

namespace {
// Written with stdio, not the logger: the process ends right after, and the logger may be what
// the offending thread was in the middle of.
[[noreturn]] void abortWith(std::string_view what, long id, std::thread::id owner)
{
    std::ostringstream text;
    text << "A live script tree was changed off its document's thread: " << what << " item " << id << " on thread "
         << std::this_thread::get_id() << ", owned by thread " << owner << '\n';
    const std::string message = text.str();
    std::fputs(message.c_str(), stderr);
    std::fflush(stderr);
    std::abort();
}
} // namespace

std::atomic<bool> OwnerThread::s_enforced { false };

void OwnerThread::fail(const ScriptItem& item) const { abortWith(item.getRuntimeClass().name, item.getId(), get()); }

void OwnerThread::fail(std::string_view what, long id) const { abortWith(what, id, get()); }

} // namespace ostrel
