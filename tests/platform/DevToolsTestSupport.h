#pragma once
// Helpers for the DevTools layer's tests: one headless Chromium shared by the tests of a test
// program (each test opens its own pages in it) and a short way to evaluate script in a page.

#include "platform/devtools/Connection.h"
#include "platform/devtools/HeadlessChromium.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <functional>
#include <string>

namespace ostrel::test {

// Generous for a loaded build machine, short enough that a hang fails the test quickly.
inline constexpr std::chrono::seconds DEVTOOLS_WAIT { 10 };

[[nodiscard]] inline devtools::Deadline soon() { return devtools::deadlineAfter(DEVTOOLS_WAIT); }

// The browser shared by the tests of this program; started on first use, on the main thread.
[[nodiscard]] devtools::Connection& sharedBrowser();

// Runs `expression` in the page and returns its value (awaiting a promise). Fails the test with
// the page's exception text when the script throws.
[[nodiscard]] nlohmann::json evaluate(devtools::Session& page, const std::string& expression,
    devtools::Deadline until = soon(), const devtools::Pump& pump = {});

// The kind of the DevToolsError `action` throws (and its message); fails the test when it throws
// none.
[[nodiscard]] devtools::DevToolsError::Kind failureKind(
    const std::function<void()>& action, std::string* message = nullptr);

// A data: URL showing `html`.
[[nodiscard]] std::string dataUrl(const std::string& html);

} // namespace ostrel::test
