#pragma once
// What a session takes from the main document to make its private copy, read once on the thread
// that may read the main document and shared, read only, by every session started together: the
// document's image (its body as a save writes it, recorded responses left out), the ids of the
// items that take counts, the program's built-in variables, the document's path and whether it
// records responses. Read for each session instead, starting N sessions of a script of S items
// cost N x S on the creating thread (the desktop's own, for a Thread Control).

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace ostrel {

class ScriptDocument;
class Variable;

class SessionScript {
public:
    using VariableMap = std::map<std::wstring, std::shared_ptr<Variable>>;

    // Reads `main` (none: an empty script, which no session can load). Leaves the main
    // document's ids as they were.
    [[nodiscard]] static std::shared_ptr<const SessionScript> capture(ScriptDocument* main);

    // Empty when the document has no file form.
    std::vector<std::uint8_t> image;
    std::shared_ptr<const std::set<long>> mainItemIds;
    // Copies of the main document's built-in variables: loading copies them again into each
    // private document, never changing these.
    VariableMap builtIns;
    std::wstring mainPath;
    bool recordResponses = true;
};

} // namespace ostrel
