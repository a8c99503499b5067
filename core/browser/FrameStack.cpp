/*
 * Records where a frame sits in a page as the child positions on the way down from the top
 * document, and follows them down again in another frame list. The constructor fills the stack
 * through the recursive search, resolve walks it level by level, and Serialize stores it. The
 * search leaves names and ids empty, so resolving rests on positions alone.
 */
#include "core/browser/FrameStack.h"

#include "core/browser/FrameFinder.h"
#include "core/archive/ArchiveException.h"
#include "core/archive/CXArchive.h"
#include "base/Logging.h"

namespace ostrel {

OSTREL_IMPLEMENT_SERIAL(FrameStack, "FrameStack", 1 | VERSIONABLE_SCHEMA)

log4cpp::Category& FrameStack::log = logCategory("FrameStack");
log4cpp::Category& FrameStackElement::log = logCategory("FrameStackElement");

namespace {
constexpr std::wstring_view RESOLVING_CHILD = L"Resolving child frame %d in parent name=%s url=%s";
constexpr std::wstring_view UNRESOLVED_LEVEL = L"Unable to resolve frame at level %d in frame stack";
constexpr std::wstring_view STACK_SIZE = L"stackSize";
constexpr std::wstring_view FRAME_STACK = L"frameStack";
constexpr std::wstring_view FRAME_INDEX = L"index";
constexpr std::wstring_view ID = L"id";
constexpr std::wstring_view NAME = L"name";
// A stored count beyond this is a damaged file, not a page: no page nests frames this deep.
constexpr std::int32_t MAX_STACK_SIZE = 10000;
} // namespace

std::optional<FrameId> FrameStackElement::resolve(const FrameTree& frames, const FrameId& parent) const
{
    const FrameInfo* info = findFrame(frames, parent);
    logInfo(log, RESOLVING_CHILD, m_index, info ? info->name : std::wstring(), info ? info->url : std::wstring());
    FrameFinder finder(L"");
    finder.m_index = m_index;
    return finder.search(frames, parent);
}

FrameStack::FrameStack(const FrameTree& frames, const FrameId& top, const FrameId& frame)
{
    search(frames, top, frame);
}

FrameStack::~FrameStack() = default;

// Each child is pushed before its own children are tried and popped when they do not hold the
// wanted frame. On success the stack is the path: 1, 0 for the first child of the top's second
// child. On failure it ends as it began.
bool FrameStack::search(const FrameTree& frames, const FrameId& document, const FrameId& wanted)
{
    std::int32_t position = 0;
    return visitFrames(frames, document, [&](const FrameInfo& child) {
        m_elements.push_back(std::make_shared<FrameStackElement>(L"", L"", position));
        if (child.id == wanted || search(frames, child.id, wanted))
            return true;
        m_elements.pop_back();
        ++position;
        return false;
    });
}

std::optional<FrameId> FrameStack::resolve(const FrameTree& frames, const FrameId& top) const
{
    FrameId current = top;
    // Each level looks among the children of the frame found before it, so one missing level ends
    // the walk. An empty stack resolves to the top document itself.
    for (std::size_t level = 0; level < m_elements.size(); ++level) {
        const std::optional<FrameId> child = m_elements[level]->resolve(frames, current);
        if (!child) {
            logWarn(log, UNRESOLVED_LEVEL, level);
            return std::nullopt;
        }
        current = *child;
    }
    return current;
}

void FrameStack::Serialize(CXArchive& archive)
{
    if (archive.isStoring()) {
        archive.out(STACK_SIZE, static_cast<std::uint32_t>(m_elements.size()));
        archive.nest(FRAME_STACK);
        for (const auto& element : m_elements)
            archive.out(FRAME_INDEX, element->getIndex()).out(ID, element->getId()).out(NAME, element->getName());
        archive.unnest();
        return;
    }
    std::int32_t size = 0;
    archive.in(STACK_SIZE, size);
    // Checked before the loop, so a damaged count cannot drive the reading and allocation below.
    if (size < 0 || size > MAX_STACK_SIZE)
        throw ArchiveException(ArchiveException::generic, L"A stored frame stack has an impossible size");
    archive.nest(FRAME_STACK);
    // Read into a local list first: if reading throws halfway, the stack keeps its former
    // elements.
    Elements elements;
    for (std::int32_t i = 0; i < size; ++i) {
        std::int32_t index = 0;
        std::wstring id;
        std::wstring name;
        archive.in(FRAME_INDEX, index).in(ID, id).in(NAME, name);
        elements.push_back(std::make_shared<FrameStackElement>(std::move(name), std::move(id), index));
    }
    archive.unnest();
    m_elements = std::move(elements);
}

} // namespace ostrel
