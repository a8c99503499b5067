#pragma once
// Implemented by documents that show their script in a tree: gives the document's current
// handler factory. Undo records reach the tree through it, since the library's document interface
// knows nothing of trees.

#include <memory>

namespace ostrel {

class HandlerFactory;
class ScriptDocument;

class HandlerFactoryOwner {
public:
    virtual ~HandlerFactoryOwner() = default;
    // The current factory, or null while the document shows no tree.
    [[nodiscard]] virtual HandlerFactory* getHandlerFactory() = 0;
    // Takes ownership of the tree's new factory; the previous one goes with its handlers.
    virtual void setHandlerFactory(std::unique_ptr<HandlerFactory> factory) = 0;
};

// The document's factory when the document has one, else null.
[[nodiscard]] HandlerFactory* findHandlerFactory(ScriptDocument& document);

} // namespace ostrel
