#pragma once
// What a session takes from the main document to make its private copy, read once on the thread
// that may read the main document and shared, read only, by every session started together: the
// document's image (its body as a save writes it, recorded responses left out), the ids of the
// items that take counts, the program's built-in variables, the document's path and whether it
// records responses. Read for each session instead, starting N sessions of a script of S items
// cost N x S on the creating thread (the desktop's own, for a Thread Control).
//
// The built-in variables go to the sessions only when the script may read them. Each copy costs a
// session its bytes, and an automatic one a search of every page it plays, for variables that
// nothing of a plain script reads: its items read a variable only through a "${name}" reference
// in their own text, which the image holds.

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace ostrel {

class ScriptDocument;
class ScriptItem;
class Variable;

class SessionScript {
public:
    using VariableMap = std::map<std::wstring, std::shared_ptr<Variable>>;

    // Reads `main` (none: an empty script, which no session can load). Leaves the main
    // document's ids as they were.
    [[nodiscard]] static std::shared_ptr<const SessionScript> capture(ScriptDocument* main);

    // Whether the item plays from its own fields alone: a container, a pause, a request of any
    // kind or a record a play leaves. Such an item reads a variable only through a reference in
    // its text and never looks back at a response; any other item may do either.
    [[nodiscard]] static bool playsFromOwnFields(const ScriptItem& item);

    // Empty when the document has no file form.
    std::vector<std::uint8_t> image;
    std::shared_ptr<const std::set<long>> mainItemIds;
    // Copies of the main document's built-in variables: loading copies them again into each
    // private document, never changing these. Empty when the script cannot read them.
    VariableMap builtIns;
    std::wstring mainPath;
    bool recordResponses = true;
};

} // namespace ostrel
