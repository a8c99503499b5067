#pragma once
// What play reads and writes of a browse: whether it failed, how long it took, and how long of
// that the page was only quiet. The browse itself (BrowseContext) belongs to the browser layer
// above the engine and implements this; the document's completion signal hands it to the
// waiting items as a PlayedBrowse, and the items that need the whole browse (those of the browser
// layer and above) ask BrowseContext::from for it.

namespace ostrel {

class PlayedBrowse {
public:
    PlayedBrowse() = default;
    PlayedBrowse(const PlayedBrowse&) = delete;
    PlayedBrowse& operator=(const PlayedBrowse&) = delete;
    virtual ~PlayedBrowse() = default;

    [[nodiscard]] virtual bool getErrorFlag() const = 0;
    // In milliseconds; negative while unset.
    [[nodiscard]] virtual long getDurationMs() const = 0;
    virtual void setDurationMs(long duration) = 0;
    // The quiet time: while the page is waited on to fall quiet the time so far, once the browse
    // is complete the time it completed with, before either -1.
    [[nodiscard]] virtual long quiescenceTimeMs() const = 0;
};

} // namespace ostrel
