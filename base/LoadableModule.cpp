/*
 * Opens a shared object, first beside the library's own file and then by the loader's search, and
 * returns the table its entry function hands out. Handles go into one process-wide list and are
 * never closed, so the tables stay valid. The list and the Qt message flag share a lock, so a
 * module's messages are routed whichever comes first, the load or the request.
 */
#include "base/LoadableModule.h"

#include "base/GenericException.h"
#include "base/Text.h"

#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include <dlfcn.h>

namespace ostrel {

namespace {

// The folder of the object that holds this code (libostlib, or a program linked with the base).
std::filesystem::path ownFolder()
{
    // Finds the object by an address inside it. A bare file name has no parent folder, which
    // leaves only the loader's search.
    Dl_info info {};
    if (::dladdr(reinterpret_cast<const void*>(&loadModuleTable), &info) == 0 || !info.dli_fname)
        return {};
    return std::filesystem::path(info.dli_fname).parent_path();
}

// The modules loaded, and whether Qt's messages go to the log.
struct LoadedModules {
    std::mutex lock;
    std::vector<void*> handles;
    bool qtMessagesToLog = false;
};

LoadedModules& loadedModules()
{
    static LoadedModules modules;
    return modules;
}

constexpr const char* QT_MESSAGES_ENTRY = "ostrelQtMessagesToLog";

void routeQtMessages(void* handle)
{
    using Route = void (*)();
    // The hook is optional. It runs with the lock held, so it must not call back into the
    // functions that take that lock.
    if (auto* route = reinterpret_cast<Route>(::dlsym(handle, QT_MESSAGES_ENTRY)))
        route();
}

} // namespace

void sendQtMessagesToLog()
{
    LoadedModules& modules = loadedModules();
    const std::lock_guard guard(modules.lock);
    modules.qtMessagesToLog = true;
    for (void* handle : modules.handles)
        routeQtMessages(handle);
}

const void* loadModuleTable(const char* fileName, const char* entry)
{
    void* handle = nullptr;
    if (const std::filesystem::path folder = ownFolder(); !folder.empty()) {
        const std::filesystem::path beside = folder / fileName;
        handle = ::dlopen(beside.c_str(), RTLD_NOW | RTLD_LOCAL);
    }
    if (!handle)
        handle = ::dlopen(fileName, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        // The reason given is that of the last attempt, the loader's search.
        const char* reason = ::dlerror();
        throw GenericException(
            L"The library part %s cannot be loaded: %s", fromUtf8(fileName), fromUtf8(reason ? reason : "not found"));
    }
    {
        // Done before the entry function is called, so that a requested message handler is in
        // place when it runs.
        LoadedModules& modules = loadedModules();
        const std::lock_guard guard(modules.lock);
        modules.handles.push_back(handle);
        if (modules.qtMessagesToLog)
            routeQtMessages(handle);
    }
    using Entry = const void* (*)();
    auto* function = reinterpret_cast<Entry>(::dlsym(handle, entry));
    if (!function)
        throw GenericException(L"The library part %s has no entry %s", fromUtf8(fileName), fromUtf8(entry));
    return function();
}

} // namespace ostrel
