#pragma once
// A storable path of frame positions from a page's top document down to one of its frames: the
// window that a frame opened keeps the path of its opener, and finds that frame again later in the
// opener's page, even after the page was reloaded (frame ids change, positions do not). Stored with
// recorded requests in script files.

#include "core/browser/BrowserHandles.h"
#include "core/archive/Persistent.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace log4cpp {
class Category;
}

namespace ostrel {

// One level: the position among the parent document's child frames (from 0). Name and id are
// stored but play no part in resolving.
class FrameStackElement {
public:
    FrameStackElement(std::wstring name, std::wstring id, std::int32_t index)
        : m_name(std::move(name))
        , m_id(std::move(id))
        , m_index(index)
    {
    }
    virtual ~FrameStackElement() = default;
    FrameStackElement(const FrameStackElement&) = default;
    FrameStackElement& operator=(const FrameStackElement&) = default;

    [[nodiscard]] const std::wstring& getName() const { return m_name; }
    [[nodiscard]] const std::wstring& getId() const { return m_id; }
    [[nodiscard]] std::int32_t getIndex() const { return m_index; }
    // The child frame at this position below the parent, or none.
    [[nodiscard]] virtual std::optional<FrameId> resolve(const FrameTree& frames, const FrameId& parent) const;

    static log4cpp::Category& log;

private:
    std::wstring m_name;
    std::wstring m_id;
    std::int32_t m_index;
};

class FrameStack : public Persistent {
    OSTREL_DECLARE_SERIAL(FrameStack)
public:
    using Elements = std::vector<std::shared_ptr<FrameStackElement>>;

    FrameStack() = default;
    // The path from `top` down to `frame`, found depth first; empty when the frame is not below
    // the top document (or is the top document itself).
    FrameStack(const FrameTree& frames, const FrameId& top, const FrameId& frame);
    ~FrameStack() override;

    [[nodiscard]] const Elements& getElements() const { return m_elements; }
    // The frame the path leads to from `top` (top itself for an empty path), or none with a
    // warning naming the first level that cannot be resolved.
    [[nodiscard]] std::optional<FrameId> resolve(const FrameTree& frames, const FrameId& top) const;

    // "stackSize", then nested in "frameStack" per element "index", "id", "name".
    void Serialize(CXArchive& archive) override;

    static log4cpp::Category& log;

private:
    bool search(const FrameTree& frames, const FrameId& document, const FrameId& wanted);

    Elements m_elements;
};

} // namespace ostrel
