#pragma once
// Implemented by browsers that keep the texts of the message boxes (alerts, confirms, prompts)
// their pages raised. A browser that does not implement it cannot tell what its pages showed, and
// a search of message boxes finds nothing there.

#include <string>
#include <vector>

namespace ostrel {

class MessageBoxSource {
public:
    virtual ~MessageBoxSource() = default;
    // The texts since the browser's state was last reset, in the order raised. Thread of the browser.
    [[nodiscard]] virtual std::vector<std::wstring> getMessageBoxTexts() const = 0;
};

} // namespace ostrel
