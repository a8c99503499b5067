#pragma once
// While recording, the hooks of one browser view's page that say what the tester does in it: the
// page-event hooks go into every frame when a browse completes (and when the browse is reset),
// their reports (the mouse over an element, a press on one) and the view's raw clicks become the
// browse context's events, and the view's listeners hear of them (pageReportSignal,
// passiveNavigationSignal). It also keeps the element of the page's last press, which names the
// file input a file dialog opens for. It uses only the view's public operations. The view owns it.
// GUI thread only.

#include "core/browser/BrowserHandles.h"

#include <memory>
#include <string>

namespace ostrel {

class BrowseEvent;
class CBrowserView;

class ViewRecordingHooks {
public:
    // `view` owns the hooks and outlives them.
    explicit ViewRecordingHooks(CBrowserView& view);
    ViewRecordingHooks(const ViewRecordingHooks&) = delete;
    ViewRecordingHooks& operator=(const ViewRecordingHooks&) = delete;

    // Whether the view's document is recording.
    [[nodiscard]] bool isRecording() const;
    // Puts the page-event hooks into every frame of the page, while recording (not while the page
    // shows a message box); a failure is only logged.
    void attach();
    // A report of the page-event hooks of a frame.
    void onPageEvent(const FrameId& frame, const std::string& payload);
    // The tester clicked the view at that point (after the click has gone in).
    void onRawClick(int x, int y);
    // The element of the page's last mouse press, or null.
    [[nodiscard]] const std::shared_ptr<BrowseEvent>& lastPressed() const { return m_lastPressed; }

private:
    CBrowserView& m_view;
    std::shared_ptr<BrowseEvent> m_lastPressed;
};

} // namespace ostrel
