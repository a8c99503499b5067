#pragma once
// The lower pane's "DOM/Script" page of the main window: the DOM inspector over the window's
// browser view, rebuilt when the view has loaded a page and on the document's page updates. The
// same view serves as the DOM pane of a popup window, over the popup's view. The console's text
// is kept by the browser view it runs in, so a pane made again starts with it.

#include <functional>

class QWidget;

namespace ostrel {

class CBrowserView;
class EditorHost;
class FrameViews;
class PlayDocument;
class RecordingHost;
namespace settings {
class Settings;
}

inline constexpr const char* DOM_PAGE_TITLE = "DOM/Script";

// The inspector over the window's browser view `inspected`: its commands add to `document`'s
// recording step (`recording`, the document's record side), and a node's source opens in `editor`. `gate` says whether
// a page call may start now (no browser call under way).
[[nodiscard]] QWidget* makeDomPage(PlayDocument& document, RecordingHost& recording, EditorHost& editor,
    FrameViews& views, settings::Settings& settings, std::function<bool()> gate, CBrowserView& inspected,
    QWidget& parent);

// The DOM pane of a popup window (CPopupFrame's pane factory): the DOM inspector over the popup's
// view, built from its page at once.
[[nodiscard]] QWidget* makePopupDomPane(PlayDocument& document, RecordingHost& recording, EditorHost& editor,
    FrameViews& views, settings::Settings& settings, std::function<bool()> gate, CBrowserView& popup, QWidget& parent);

} // namespace ostrel
