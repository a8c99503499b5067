/*
 * Searches a flat list of frames by comparing parent ids, so children come in the order of the
 * list. FrameFinder::search starts visitFrames on the document's children, and visit judges each
 * child and may go down through visitFrames again. A true answer ends every level at once, with
 * the match left in m_found.
 */
#include "core/browser/FrameFinder.h"

#include "base/Logging.h"

namespace ostrel {

namespace {
log4cpp::Category& finderLog() { return logCategory("FrameStack"); }
constexpr std::wstring_view CHECKING_FRAME = L"Checking frame %s";
} // namespace

bool visitFrames(const FrameTree& frames, const FrameId& document, const std::function<bool(const FrameInfo&)>& visitor)
{
    if (document.isNull())
        return false;
    for (const FrameInfo& frame : frames)
        if (frame.parent == document && visitor(frame))
            return true;
    return false;
}

const FrameInfo* findFrame(const FrameTree& frames, const FrameId& frame)
{
    for (const FrameInfo& info : frames)
        if (info.id == frame)
            return &info;
    return nullptr;
}

std::wstring findFrameName(const FrameTree& frames, const FrameId& frame)
{
    const FrameInfo* info = findFrame(frames, frame);
    return info ? info->name : std::wstring();
}

std::optional<FrameId> FrameFinder::search(const FrameTree& frames, const FrameId& document)
{
    m_count = 0;
    m_found.reset();
    visitFrames(frames, document, [&](const FrameInfo& child) { return visit(frames, child); });
    return m_found;
}

bool FrameFinder::visit(const FrameTree& frames, const FrameInfo& child)
{
    if (m_index < 0) {
        logDebug(finderLog(), CHECKING_FRAME, child.name);
        if (child.name == m_frameName) {
            m_found = child.id;
            return true;
        }
    } else if (m_index == m_count) {
        m_found = child.id;
        return true;
    }
    // Counted before going down, so numbering is depth first: for A with child A1, then B,
    // recursion gives A 0, A1 1, B 2. Without it B is 1.
    ++m_count;
    if (m_recurse)
        return visitFrames(frames, child.id, [&](const FrameInfo& grandChild) { return visit(frames, grandChild); });
    return false;
}

} // namespace ostrel
