#pragma once
// The plug-ins that supply references, in the order they were registered; they live for the whole
// process and every document shares them. Interface thread only.

#include <string>
#include <vector>

namespace ostrel {

struct ReferenceProvider {
    std::wstring name; // shown to the tester
    std::wstring provider; // what opens it
};

class ReferenceProviders {
public:
    [[nodiscard]] static const std::vector<ReferenceProvider>& all();
    // Appends one (no test for duplicates); 1, after logging why, when a text is missing, else 0.
    static long add(const std::wstring* name, const std::wstring* provider);
    // Forgets them all (tests).
    static void clear();
};

} // namespace ostrel
