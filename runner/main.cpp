// ostrun: plays a script without a window in one or many worker threads and prints response
// statistics; also the worker process of load tests run in separate processes.
#include "app/loadtest/LoadTestRunDriver.h"
#include "core/engine/ConsolePrint.h"
#include "runner/RunnerMain.h"

#include <cstdio>
#include <iostream>
#include <mutex>
#include <thread>

namespace {

// Workers print from their own threads: whole messages, flushed at once.
void printToConsole(std::string_view text)
{
    static std::mutex lock;
    std::lock_guard guard(lock);
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(nullptr);
}

// A windowless document and the process-wide thread controller with its in-process workers.
std::unique_ptr<ostrel::runner::RunDriver> makeRunDriver() { return std::make_unique<ostrel::LoadTestRunDriver>(); }

} // namespace

int main(int argc, char* argv[])
{
    ostrel::setConsolePrinter(printToConsole);
    ostrel::runner::RunnerConsole console { std::cout, std::cerr,
        [](std::chrono::milliseconds pause) { std::this_thread::sleep_for(pause); } };
    const int code = ostrel::runner::ostrunMain(std::vector<std::string>(argv, argv + argc), console, makeRunDriver);
    std::cout.flush();
    return code;
}
