#pragma once
// Ctrl+Alt+M: a click at the mouse pointer becomes a click item at the end of the recording step.
// The point is taken as the click page's capture of a single point takes it (the window under
// the pointer, the point in it and the window's size), the release at the press point. A click in
// a popup view names that view by its place among the document's browsers. Adding it can be
// undone. Only while the document's active browser is a view of this program. GUI thread.

#include <QPoint>

#include <string_view>

namespace log4cpp {
class Category;
}

namespace ostrel {

class ClickItem;
class PlayDocument;
class RecordingHost;

class ClickCaptureCommand {
public:
    static constexpr std::wstring_view NO_STEP = L"Mouse Click not captured because no recording step found.";
    static constexpr std::wstring_view TARGET_BY_POSITION = L":%d";

    ClickCaptureCommand(PlayDocument& document, RecordingHost& recording);

    // The click at that point of the screen: the item added, or null (nothing to capture in, or
    // no recording step: logged).
    ClickItem* run(QPoint screen);

    static log4cpp::Category& log;

private:
    PlayDocument& m_document;
    RecordingHost& m_recording;
};

} // namespace ostrel
