#pragma once
// A test document whose script is shown in an in-memory tree through a handler factory, as the
// program's document shows it in its tree view; refresh() does what the view does on a plain
// update.

#include "app/tree/HandlerFactory.h"
#include "app/tree/HandlerFactoryOwner.h"
#include "app/tree/MemoryTreeCtrl.h"
#include "app/tree/ScriptHandler.h"
#include "core/engine/Script.h"
#include "core/engine/Step.h"
#include "core/model/WrittenFormat.h"
#include "tests/support/TestDocument.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ostrel::test {

// One case of a table of tree nodes: after `set` ran, the item's handler shows this label and image.
struct NodeCase {
    const char* name;
    std::function<void()> set;
    ScriptItem& item;
    std::wstring label;
    int image;
};

class TreeTestDocument : public TestDocument, public HandlerFactoryOwner {
public:
    TreeTestDocument()
    {
        provide<HandlerFactoryOwner>(*this);
        // Undo snapshots are read with the document's version: a document that loaded no file
        // reads the current layout.
        setVersion(WrittenFormat::CURRENT_DOCUMENT_VERSION);
        script = static_cast<Script*>(&setRoot(std::make_unique<Script>(this)));
        factory = std::make_unique<HandlerFactory>(*this, &tree, host);
    }
    ~TreeTestDocument() override
    {
        // Handlers go before the items they watch.
        factory.reset();
    }

    HandlerFactory* getHandlerFactory() override { return factory.get(); }
    void setHandlerFactory(std::unique_ptr<HandlerFactory> replacement) override { factory = std::move(replacement); }
    // The current step is the host's, as the program's document answers it to the handlers.
    void setCurrentStep(Step* step) override
    {
        if (step)
            host.currentStep = step->getId();
    }

    // Creates the nodes of the whole script (a rebuild).
    void build()
    {
        ScriptHandler root(*factory, *script);
        root.createTreeItem(tree, nullptr, TreeCtrl::last());
    }
    // The general refresh of the tree view.
    void refresh()
    {
        ScriptHandler root(*factory, *script);
        root.refreshAll(tree);
    }
    // The document's Undo command: pops and undoes records while they are chained; returns the
    // inverse records in the order made (the redo side).
    std::vector<std::shared_ptr<Undo>> undo();
    // Undoes one record given (a redo) and refreshes.
    std::shared_ptr<Undo> replay(const std::shared_ptr<Undo>& record);

    // Runs the cases in order (each may build on the changes of those before it) and checks the
    // label and image of a handler made for the item after each.
    void expectNodes(const std::vector<NodeCase>& cases);

    // Adds a child and returns it typed.
    template <typename T, typename... Args> T& add(ScriptItem& parent, Args&&... args)
    {
        return static_cast<T&>(*parent.addItem(std::make_unique<T>(this, std::forward<Args>(args)...)));
    }

    MemoryTreeCtrl tree;
    DefaultHandlerHost host;
    std::unique_ptr<HandlerFactory> factory;
    Script* script = nullptr;
};

// The binary archive of the whole script, for byte comparisons.
[[nodiscard]] std::vector<std::uint8_t> archiveOf(ScriptItem& root);
// The same in the XML form, for readable failure messages.
[[nodiscard]] std::string xmlOf(ScriptItem& root);

} // namespace ostrel::test
