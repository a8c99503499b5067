#pragma once
// Hooks the program installs on a document to steer play: which items may play at all, and whose
// responses are recorded.

#include "core/model/Forward.h"

namespace ostrel {

// Set on a document when the user restricted play to chosen items; an item it rejects is skipped.
class PlayFilter {
public:
    virtual ~PlayFilter() = default;
    [[nodiscard]] virtual bool accepts(const Playable& item) const = 0;
};

// Decides whether the responses of a played item are recorded.
class ResponseRecordingPolicy {
public:
    virtual ~ResponseRecordingPolicy() = default;
    [[nodiscard]] virtual bool recordsResponses(const Playable& item) const = 0;
};

} // namespace ostrel
