/*
 * Passes console messages to one process-wide printer, converting them to UTF-8 only when one is
 * installed.
 */
#include "core/engine/ConsolePrint.h"

#include <memory>
#include <mutex>

namespace ostrel {

namespace {

struct Printer {
    std::mutex lock;
    std::shared_ptr<const std::function<void(std::string_view)>> print;
};

Printer& printer()
{
    static Printer instance;
    return instance;
}

} // namespace

void setConsolePrinter(std::function<void(std::string_view text)> print)
{
    auto& p = printer();
    std::lock_guard lock(p.lock);
    p.print = print ? std::make_shared<const std::function<void(std::string_view)>>(std::move(print)) : nullptr;
}

void consolePrintText(std::wstring_view text)
{
    std::shared_ptr<const std::function<void(std::string_view)>> print;
    {
        auto& p = printer();
        std::lock_guard lock(p.lock);
        // Copied under the lock, called outside it: a printer may print again without deadlock,
        // and replacing it meanwhile does not destroy the running one.
        print = p.print;
    }
    if (print)
        (*print)(toUtf8(text));
}

} // namespace ostrel
