#pragma once
// What the main window's views and commands ask of it to open files in the user's editor (the
// "Editor Path" preference, else the desktop's opener): bytes written to a file of the run's own
// folder, or the local source of a page, found by the window's source finder (asking the user
// where needed). The main window implements it; a failure is reported to the user. GUI thread only.

#include <string>

namespace ostrel {

class Playable;

class EditorHost {
public:
    virtual ~EditorHost() = default;

    // The bytes in a file of the run's own folder with that extension (none when empty), opened
    // in the editor; false when they could not be written or the editor not started.
    virtual bool showContent(const std::string& content, const std::wstring& extension) = 0;
    // The local source of the page at `url` (of `item`, or none), opened in the editor.
    virtual void editSource(Playable* item, const std::wstring& url) = 0;
};

} // namespace ostrel
