#pragma once
// Walks and searches over a page's frames as the browser reports them (Browser::getFrames): the
// direct child frames of a document in document order, a child found by window name or position,
// and a frame's window name. Pure over the FrameTree snapshot; frame names compare exactly.

#include "core/browser/BrowserHandles.h"

#include <functional>
#include <optional>
#include <string>

namespace log4cpp {
class Category;
}

namespace ostrel {

// Calls the visitor with each direct child frame of `document`, in document order, until it
// answers true. Returns whether a visitor answered true.
bool visitFrames(const FrameTree& frames, const FrameId& document, const std::function<bool(const FrameInfo&)>& visitor);

// The window name of the frame (empty for the top document, an unnamed frame or an unknown id).
[[nodiscard]] std::wstring findFrameName(const FrameTree& frames, const FrameId& frame);
// The frame's entry, or null.
[[nodiscard]] const FrameInfo* findFrame(const FrameTree& frames, const FrameId& frame);

// Finds a child frame of a document by window name (index below 0) or by position among the
// children (counted from 0; with `recurse`, counted depth first through grandchildren too).
class FrameFinder {
public:
    explicit FrameFinder(std::wstring frameName)
        : m_frameName(std::move(frameName))
    {
    }

    // The frame found below `document`, or none. The finder can search again (its count restarts).
    [[nodiscard]] std::optional<FrameId> search(const FrameTree& frames, const FrameId& document);

    std::wstring m_frameName;
    int m_index = -1; // below 0: search by name
    bool m_recurse = false;

private:
    bool visit(const FrameTree& frames, const FrameInfo& child);

    int m_count = 0;
    std::optional<FrameId> m_found;
};

} // namespace ostrel
