// Everything Chromium writes on its debugging pipe is outside input: the NUL framing, the JSON
// and the routing of answers and events (sessions appearing, detaching, crashing, dialogs) must
// never crash or hang, whatever arrives.
#include "platform/devtools/Connection.h"
#include "platform/devtools/LoopbackUrl.h"
#include "platform/devtools/MessageFramer.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>

using namespace ostrel::devtools;

namespace {

class FuzzTransport : public Transport {
public:
    explicit FuzzTransport(std::deque<std::string> messages)
        : m_messages(std::move(messages))
    {
    }
    void send(std::string_view) override { }
    std::optional<std::string> receive(Deadline) override
    {
        if (m_messages.empty())
            return std::nullopt;
        std::string message = std::move(m_messages.front());
        m_messages.pop_front();
        return message;
    }
    bool isClosed() const override { return m_messages.empty(); }
    std::string closeReason() const override { return "end of input"; }

private:
    std::deque<std::string> m_messages;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    MessageFramer framer(1 << 16);
    (void)framer.append(std::string_view(reinterpret_cast<const char*>(data), size));
    std::deque<std::string> messages;
    while (auto message = framer.next()) {
        (void)parseLoopbackUrl(*message, "ws");
        messages.push_back(std::move(*message));
    }
    Connection connection(std::make_unique<FuzzTransport>(std::move(messages)), "browser");
    int events = 0;
    const Subscription any = connection.root().on("Target.attachedToTarget", [&](const nlohmann::json&) { ++events; });
    try {
        // Answers to id 1 in the input reach this call; a session id in them is looked up.
        (void)connection.attach("T", Deadline());
    } catch (const DevToolsError&) {
    }
    connection.processEvents(Deadline());
    try {
        (void)connection.root().call("Browser.getVersion", nlohmann::json::object(), Deadline());
    } catch (const DevToolsError&) {
    }
    return 0;
}
