#include "tests/platform/DevToolsTestSupport.h"

#include "tests/support/TestLabels.h"

#include <gtest/gtest.h>

#include <memory>

namespace ostrel::test {

devtools::Connection& sharedBrowser()
{
    expectBrowserLabel(); // each test that uses it, not only the one that starts it
    static const std::unique_ptr<devtools::Connection> browser = devtools::HeadlessChromium::launch();
    return *browser;
}

nlohmann::json evaluate(
    devtools::Session& page, const std::string& expression, devtools::Deadline until, const devtools::Pump& pump)
{
    const nlohmann::json reply = page.call("Runtime.evaluate",
        { { "expression", expression }, { "returnByValue", true }, { "awaitPromise", true } }, until, pump);
    if (reply.contains("exceptionDetails")) {
        ADD_FAILURE() << "script failed: " << reply["exceptionDetails"].dump();
        return nullptr;
    }
    return reply["result"].value("value", nlohmann::json());
}

devtools::DevToolsError::Kind failureKind(const std::function<void()>& action, std::string* message)
{
    try {
        action();
    } catch (const devtools::DevToolsError& error) {
        if (message)
            *message = error.what();
        return error.getKind();
    }
    ADD_FAILURE() << "no DevToolsError";
    return devtools::DevToolsError::Kind::Protocol;
}

std::string dataUrl(const std::string& html)
{
    std::string url = "data:text/html,";
    for (const unsigned char c : html) {
        if (std::isalnum(c) || c == '<' || c == '>' || c == '/' || c == '=' || c == '\'' || c == '(' || c == ')')
            url += static_cast<char>(c);
        else {
            static const char* const HEX = "0123456789ABCDEF";
            url += '%';
            url += HEX[c >> 4];
            url += HEX[c & 15];
        }
    }
    return url;
}

} // namespace ostrel::test
