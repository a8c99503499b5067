/*
 * Checks that wide format strings with mixed arguments reach the installed printer as complete
 * narrow texts, also from a second thread, and go nowhere while no printer is installed.
 */
#include "core/engine/ConsolePrint.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace ostrel {
namespace {

TEST(ConsolePrint, FormatsWholeMessagesForTheInstalledPrinterOnly)
{
    consolePrint(L"before any printer: %s", "lost"); // goes nowhere, without failing
    std::vector<std::string> printed;
    std::mutex lock;
    setConsolePrinter([&](std::string_view text) {
        std::lock_guard guard(lock);
        printed.emplace_back(text);
    });
    consolePrint(L"Error occured getting url %s:%s", "http://127.0.0.1/ä", L"timeout");
    std::thread worker([] { consolePrint(L"%d responses", 3); });
    worker.join();
    // The printer holds references to locals of this test, so it is removed before they go.
    setConsolePrinter(nullptr);
    consolePrint(L"after removal");
    EXPECT_EQ(
        printed, (std::vector<std::string> { "Error occured getting url http://127.0.0.1/ä:timeout", "3 responses" }));
}

} // namespace
} // namespace ostrel
