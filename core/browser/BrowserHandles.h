#pragma once
// Opaque handles through which the library names things inside a browser's page without holding
// them: frames (a page's top document or one of its frames) and elements. Every engine (headless
// Chromium over DevTools, the embedded Qt WebEngine view, the libcurl engine) mints its own ids;
// callers compare and store them but never parse them. A handle outlives what it names: asking a
// browser about a frame or element that has gone answers "none" or throws, as each operation says.

#include <compare>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace ostrel {

// One frame (window) of a browser. Ids are unique within the process (engines prefix their own
// browser's identity when their source ids are not), so an id from one browser never names a frame
// of another. The empty id names no frame.
struct FrameId {
    std::string value;

    [[nodiscard]] bool isNull() const { return value.empty(); }
    friend auto operator<=>(const FrameId&, const FrameId&) = default;
};

// One element of a frame's document, valid while that document lives. The empty value names none.
struct ElementHandle {
    FrameId frame;
    std::string value;

    [[nodiscard]] bool isNull() const { return value.empty(); }
    friend auto operator<=>(const ElementHandle&, const ElementHandle&) = default;
};

// One frame as the browser reports it: frames come in document order, depth first, the top
// document first (its parent is the null id).
// The HTTP(S) requests a page started since its browse began, and how many of them have ended
// (answered, failed or aborted); redirect hops belong to their first request.
struct PageRequestCounts {
    std::size_t started = 0;
    std::size_t ended = 0;
};

struct FrameInfo {
    FrameId id;
    FrameId parent;
    std::wstring name; // the frame's window name; empty for the top document and unnamed frames
    std::wstring url;
};
using FrameTree = std::vector<FrameInfo>;

// A navigation as a caller asks for it: GET when postData is empty, POST otherwise.
struct NavigationRequest {
    std::wstring url;
    std::wstring targetFrame; // window or frame name; empty for the browser's own top document
    std::wstring headers; // extra request headers, "Name: value" lines separated by CR LF
    std::vector<std::uint8_t> postData;
};

// One cookie of the browser's jar.
struct BrowserCookie {
    std::wstring name;
    std::wstring value;
    std::wstring host; // the domain as stored (may start with ".")
    std::wstring path;
    bool session = true; // no expiry: dropped when the browsing run ends
};

// Which part of a page a screenshot covers.
enum class ScreenshotArea { Viewport, WholePage };

} // namespace ostrel
