#pragma once
// A record the document keeps beside its variables while it plays. Document bodies of major
// version below 3 store a list of them by type code; nothing writes that list any more, so a
// document saved again drops its handlers. The only kind is AutomaticVariable.

#include "core/model/ScriptDocument.h"

#include <cstdint>
#include <memory>

namespace ostrel {

class CXArchive;

class PlayHandler {
public:
    using VariableMap = ScriptDocument::VariableMap;

    PlayHandler() = default;
    PlayHandler(const PlayHandler&) = delete;
    PlayHandler& operator=(const PlayHandler&) = delete;
    virtual ~PlayHandler() = default;

    // The handler's own data after its type code; throws ArchiveException on damaged input.
    virtual void serialize(CXArchive& archive) = 0;
    [[nodiscard]] virtual std::int32_t getType() const = 0;
    // A handler of the same kind, bound to `variables` (not owned; must outlive the copy).
    [[nodiscard]] virtual std::unique_ptr<PlayHandler> clone(const VariableMap* variables) const = 0;
    // Binds the handler to the map its variable is looked up in (not owned).
    virtual void setVariables(const VariableMap* variables) = 0;
};

// The handler a stored type code names, or null for a code no handler has.
[[nodiscard]] std::unique_ptr<PlayHandler> createPlayHandler(std::int32_t type);

} // namespace ostrel
