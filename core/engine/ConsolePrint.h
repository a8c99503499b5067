#pragma once
// Console messages of the shared play code: worker errors, the raw engine's warnings and,
// in verbose runs, every response. The console runner installs a printer at start-up; in the
// interactive program none is installed and the messages go nowhere.

#include "base/Text.h"

#include <functional>
#include <string_view>

namespace ostrel {

// The printer receives whole messages in UTF-8, from any thread; it must keep messages of
// different threads apart. Install once at start-up (null removes it).
void setConsolePrinter(std::function<void(std::string_view text)> printer);
void consolePrintText(std::wstring_view text);

template <typename... Args> void consolePrint(std::wstring_view fmt, const Args&... args)
{
    consolePrintText(sizeof...(Args) == 0 ? std::wstring(fmt) : format(fmt, args...));
}

} // namespace ostrel
