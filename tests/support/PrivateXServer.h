#pragma once
// An X server of the test's own (Xvfb on a display it picks, no TCP) that $DISPLAY names while
// the object lives, so that tests of desktop windows run with real windows whatever display the
// test program was started on, and never touch another. ok() is false when Xvfb cannot start.

#include "base/ChildProcess.h"

#include <memory>
#include <optional>
#include <string>

namespace ostrel::test {

class PrivateXServer {
public:
    PrivateXServer();
    PrivateXServer(const PrivateXServer&) = delete;
    PrivateXServer& operator=(const PrivateXServer&) = delete;
    // Ends the server and gives $DISPLAY back its former value.
    ~PrivateXServer();

    [[nodiscard]] bool ok() const { return m_server != nullptr; }
    // ":N".
    [[nodiscard]] const std::string& display() const { return m_display; }

private:
    std::unique_ptr<ChildProcess> m_server;
    std::string m_display;
    std::optional<std::string> m_formerDisplay;
};

} // namespace ostrel::test
