// What a shared browser writes is outside input to the routing between its users: answers,
// events, attachments and detachments in any order and shape must never crash the router, nor
// reach a user that does not own them.
#include "platform/devtools/MultiplexRouter.h"
#include "platform/devtools/MessageFramer.h"

#include <cstddef>
#include <cstdint>
#include <string>

using namespace ostrel::devtools;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    MultiplexRouter router;
    router.addClient(1);
    router.addClient(2);
    // Commands in flight with ids 1 to 6, so the input's answers find something to match.
    const char* const commands[] = {
        R"({"id":1,"method":"Target.createBrowserContext"})",
        R"({"id":2,"method":"Target.setAutoAttach","params":{"autoAttach":true,"waitForDebuggerOnStart":true}})",
        R"({"id":3,"method":"Target.attachToTarget","params":{"targetId":"T"}})",
        R"({"id":4,"method":"Target.createTarget","params":{"url":"about:blank"}})",
        R"({"id":5,"method":"Target.disposeBrowserContext","params":{"browserContextId":"c"}})",
        R"({"id":6,"method":"Runtime.evaluate","sessionId":"s","params":{}})",
    };
    for (const char* command : commands)
        (void)router.fromClient(1, command);
    MessageFramer framer(1 << 16);
    (void)framer.append(std::string_view(reinterpret_cast<const char*>(data), size));
    while (auto message = framer.next())
        for (const auto& delivery : router.fromBrowser(*message))
            if (delivery.to != MultiplexRouter::BROWSER && delivery.to != 1 && delivery.to != 2)
                __builtin_trap();
    (void)router.removeClient(1);
    (void)router.fromClient(2, commands[3]);
    return 0;
}
