#pragma once
// Parts of the library whose components are large and seldom needed (poppler, Qt Qml) live in
// shared objects of their own beside libostlib, loaded the first time a program uses them: a
// console run that never reads a PDF or runs hosted JavaScript never maps those libraries. Each
// such part keeps its public header; its functions in libostlib call through the table of
// function pointers that the module's one exported entry hands out.

namespace ostrel {

// The table that module `fileName` (looked for beside the loaded libostlib, then on the loader's
// search path) returns from its entry function `entry` (extern "C", no arguments, returning the
// table as `const void*`: called through exactly that type). Loaded once and never unloaded; any thread. Throws
// GenericException, naming the file and the loader's reason, when it cannot be loaded or has no such entry.
[[nodiscard]] const void* loadModuleTable(const char* fileName, const char* entry);

// Qt's messages (warnings and the like) in the modules holding Qt go to the program's log from
// now on: in those loaded already and in those loaded later. Such a module exports
// `extern "C" void ostrelQtMessagesToLog()`, which installs its handler; a program without
// windows calls this at its start, since its console output is its own.
void sendQtMessagesToLog();

// The table typed; call once per module and keep the reference (a function-local static).
template <typename Table> [[nodiscard]] const Table& loadModule(const char* fileName, const char* entry)
{
    return *static_cast<const Table*>(loadModuleTable(fileName, entry));
}

} // namespace ostrel
