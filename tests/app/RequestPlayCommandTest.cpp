// The request's Play command from its menu, played for real against the loopback fixture server.
#include "app/items/http/Request.h"
#include "app/items/http/RequestHandler.h"
#include "app/tree/HandlerFactory.h"
#include "base/Text.h"
#include "core/engine/Step.h"

#include "tests/support/HttpFixtureServer.h"
#include "tests/app/TreePlayDocument.h"

#include <gtest/gtest.h>

namespace ostrel {
namespace {

TEST(RequestPlayCommand, PlaysThatRequestAloneAndRecordsItsResponse)
{
    test::TreePlayDocument document;
    auto& step = static_cast<Step&>(*document.script().addItem(std::make_unique<Step>(&document, L"S")));
    Request& first = document.request(step, L"/get");
    Request& second = document.request(step, L"/anything/second");
    Request& third = document.request(step, L"/get");
    document.build();
    document.engine.reset(&document);

    ItemHandler* handler = document.factory->getHandler(second.getId());
    ASSERT_NE(handler, nullptr);
    ASSERT_TRUE(handler->onCommand(RequestHandler::COMMAND_PLAY));
    // Under external control the engine plays what it is handed and then waits for the next
    // command instead of going on.
    for (int tick = 0; tick < 400 && test::RawEnginePlayDocument::responses(second).empty(); ++tick)
        document.engine.tick();
    for (int tick = 0; tick < 20; ++tick)
        document.engine.tick();
    EXPECT_EQ(document.engine.getPlayMode(), ScriptEngine::PLAY_EXTERNAL_CONTROL);

    const std::vector<Response*> played = test::RawEnginePlayDocument::responses(second);
    ASSERT_EQ(played.size(), 1u);
    EXPECT_NE(played[0]->getContent().find("/anything/second"), std::string::npos);
    EXPECT_TRUE(test::RawEnginePlayDocument::responses(first).empty());
    EXPECT_TRUE(test::RawEnginePlayDocument::responses(third).empty()) << "play goes no further";
    document.engine.getCurrentState().stop();
}

} // namespace
} // namespace ostrel
