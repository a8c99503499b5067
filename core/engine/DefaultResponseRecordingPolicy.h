#pragma once
// The interactive program's response-recording policy: record when the item's hierarchy has
// recording switched on and the item itself records responses.

#include "core/model/PlayPolicy.h"

namespace ostrel {

class DefaultResponseRecordingPolicy : public ResponseRecordingPolicy {
public:
    [[nodiscard]] bool recordsResponses(const Playable& item) const override;
};

} // namespace ostrel
