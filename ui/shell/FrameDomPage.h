#pragma once
// The lower pane's "DOM/Script" page of the main window: the DOM inspector over the window's
// browser view, rebuilt when the view has loaded a page and on the document's page updates.

#include <functional>

class QWidget;

namespace ostrel {

class CMainFrame;
class FrameViews;
namespace settings {
class Settings;
}

inline constexpr const char* DOM_PAGE_TITLE = "DOM/Script";

// `gate` says whether a page call may start now (no browser call under way).
[[nodiscard]] QWidget* makeDomPage(
    CMainFrame& frame, FrameViews& views, settings::Settings& settings, std::function<bool()> gate, QWidget& parent);

} // namespace ostrel
