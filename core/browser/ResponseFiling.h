#pragma once
// Filing a finished browse as a Response under the item that played it. The responses container
// (ResponsesItem) belongs to the engine, which cannot see Response; the filing that makes a
// Response from a BrowseContext therefore lives here, beside the browser model. The Playing state
// calls it when an item has played.

#include <memory>

namespace ostrel {

class BrowseContext;
class Playable;
class Response;

// Decides whether a new Response stays. It may also change the response (the Playing state's
// filter clears the error flag of errors the item ignores).
class ResponseFilter {
public:
    virtual ~ResponseFilter() = default;
    [[nodiscard]] virtual bool accept(Response& response) = 0;
};

// What filing a browse gave. A response the recording policy does not keep has been counted in
// the container's non-recorded statistics; it lives on here until the caller has read it (its
// summary decides the item's error action), so that an item whose responses are not kept still
// gets its error action.
class FiledResponse {
public:
    FiledResponse() = default;
    explicit FiledResponse(Response* recorded)
        : m_recorded(recorded)
    {
    }
    explicit FiledResponse(std::unique_ptr<Response> unrecorded)
        : m_unrecorded(std::move(unrecorded))
    {
    }

    // The response made from the browse, whether kept or not; null when none was filed (made
    // nothing, or the filter refused it).
    [[nodiscard]] Response* get() const { return m_recorded ? m_recorded : m_unrecorded.get(); }
    // Kept as the last child of the item's responses container (owned by the tree).
    [[nodiscard]] bool isRecorded() const { return m_recorded != nullptr; }
    explicit operator bool() const { return get() != nullptr; }

private:
    Response* m_recorded = nullptr;
    std::unique_ptr<Response> m_unrecorded;
};

struct ResponsesItemFiling {
    // Makes a Response of the item's document from the browse, offers it to the filter (may be
    // null), then files it in the item's responses container (created, of type TYPE_RESPONSES, at
    // the head of the item's children when there is none yet; not when the filter refuses). A
    // failure to make the response is logged and files nothing.
    static FiledResponse addResponse(Playable* item, BrowseContext& context, ResponseFilter* filter);
};

} // namespace ostrel
