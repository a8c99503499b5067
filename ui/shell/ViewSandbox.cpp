/*
 * Decides whether the browser view runs in Chromium's sandbox, logs the decision, and prepares a
 * message on stderr for an exit that nobody marked as orderly. The decision is made once and
 * handed on to the other functions, because making it may change the environment it reads.
 */
#include "ui/shell/ViewSandbox.h"

#include "base/Logging.h"
#include "platform/devtools/ChromiumProcess.h"
#include "ui/shell/ShellTexts.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace ostrel::startup {

namespace {

log4cpp::Category& initLog = logCategory("init");

std::atomic<bool> s_orderlyExit { false };

// Built before the exit handler is registered, so destroyed after it has run.
std::string& exitReport()
{
    static std::string report;
    return report;
}

void writeExitReport()
{
    if (s_orderlyExit.load())
        return;
    const std::string& report = exitReport();
    std::fwrite(report.data(), 1, report.size(), stderr);
    std::fflush(stderr);
}

} // namespace

ViewSandbox decideViewSandbox()
{
    using devtools::ChromiumProcess;
    const char* disabled = std::getenv(DISABLE_SANDBOX_VARIABLE);
    const char* flags = std::getenv(CHROMIUM_FLAGS_VARIABLE);
    // Being set is enough, even to an empty value. The environment's choices come first, so the
    // system is asked only when neither applies.
    if (disabled)
        return { false, format(texts::SANDBOX_BY_ENVIRONMENT, fromUtf8(DISABLE_SANDBOX_VARIABLE)) };
    if (flags && std::string_view(flags).find("--no-sandbox") != std::string_view::npos)
        return { false, format(texts::SANDBOX_BY_ENVIRONMENT, fromUtf8(CHROMIUM_FLAGS_VARIABLE)) };
    const ChromiumProcess::SandboxVerdict verdict = ChromiumProcess::sandboxVerdict();
    // Any other verdict sets the variable below, so a second call would report the environment as
    // the reason.
    if (verdict == ChromiumProcess::SandboxVerdict::Allowed)
        return { true, std::wstring(texts::VIEW_SANDBOXED) };
    ::setenv(DISABLE_SANDBOX_VARIABLE, "1", 1);
    return { false,
        std::wstring(verdict == ChromiumProcess::SandboxVerdict::RunningAsRoot ? texts::SANDBOX_ROOT
                                                                               : texts::SANDBOX_NO_NAMESPACES) };
}

void logViewSandbox(const ViewSandbox& decision)
{
    if (decision.sandboxed)
        logInfo(initLog, L"%s", decision.description);
    else
        logWarn(initLog, texts::VIEW_NOT_SANDBOXED, decision.description);
}

// The text is composed now, leaving the exit handler only to write it. The handler runs on exit()
// or a return from main, not on abort() or a fatal signal.
void reportUnexpectedExit(const ViewSandbox& decision)
{
    const std::wstring said
        = decision.sandboxed ? decision.description : format(texts::VIEW_NOT_SANDBOXED, decision.description);
    exitReport() = toUtf8(format(texts::ENDED_FROM_INSIDE, said)) + "\n";
    std::atexit(writeExitReport);
}

// Has to come before the exit handlers run; nothing sets the flag back.
void markOrderlyExit() { s_orderlyExit.store(true); }

} // namespace ostrel::startup
