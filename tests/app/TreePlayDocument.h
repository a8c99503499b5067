#pragma once
// A document played by the engine's real states over the raw engine, whose script is shown in
// an in-memory tree: the commands of the nodes' menus run on it as in the program.

#include "app/items/http/Request.h"
#include "app/tree/HandlerFactory.h"
#include "app/tree/HandlerFactoryOwner.h"
#include "app/tree/MemoryTreeCtrl.h"
#include "app/tree/ScriptHandler.h"
#include "base/Text.h"
#include "core/engine/Step.h"
#include "tests/support/HttpFixtureServer.h"
#include "tests/support/RawEnginePlayDocument.h"

#include <memory>
#include <string>

namespace ostrel::test {

// A played document whose script is shown in an in-memory tree.
class TreePlayDocument : public RawEnginePlayDocument, public HandlerFactoryOwner {
public:
    TreePlayDocument()
    {
        provide<HandlerFactoryOwner>(*this);
        factory = std::make_unique<HandlerFactory>(*this, &tree, host);
    }
    ~TreePlayDocument() override { factory.reset(); }
    HandlerFactory* getHandlerFactory() override { return factory.get(); }
    void setHandlerFactory(std::unique_ptr<HandlerFactory> replacement) override { factory = std::move(replacement); }

    // A request to the fixture server's path, the last child of the step.
    Request& request(Step& step, std::wstring_view path)
    {
        std::string base = HttpFixtureServer::httpbin().url("/");
        base = base.substr(base.find("://") + 3);
        base.pop_back();
        auto& item = static_cast<Request&>(*step.addItem(std::make_unique<Request>(this)));
        item.setProtocol(L"http");
        item.setHost(fromUtf8(base));
        item.setPath(std::wstring(path));
        return item;
    }
    // Creates the nodes of the whole script.
    void build()
    {
        ScriptHandler root(*factory, script());
        root.createTreeItem(tree, nullptr, TreeCtrl::last());
    }

    MemoryTreeCtrl tree;
    DefaultHandlerHost host;
    std::unique_ptr<HandlerFactory> factory;
};

} // namespace ostrel::test
