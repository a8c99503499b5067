#pragma once
// The desktop program's own windows that click items name: its main window, its script tree and
// its other top-level windows by their titles. The program installs its finder when its main
// window is made; a program without windows (the console runner) has none, and its click items
// reach only other programs' windows. Installed and removed on the GUI thread; asked on the thread
// that plays the item (a thread that is not the GUI thread finds no window of the program).

#include "core/browser/ClickWindow.h"

#include <memory>
#include <string>

namespace ostrel {

class ProgramWindows {
public:
    enum class Window { Main, ScriptTree };

    ProgramWindows() = default;
    ProgramWindows(const ProgramWindows&) = delete;
    ProgramWindows& operator=(const ProgramWindows&) = delete;
    virtual ~ProgramWindows() = default;

    // The window as a click acts on it, or null when the program shows none.
    [[nodiscard]] virtual std::unique_ptr<ClickWindow> find(Window window) = 0;
    // The program's shown top-level window titled exactly so, or null.
    [[nodiscard]] virtual std::unique_ptr<ClickWindow> findTitled(const std::wstring& title) = 0;

    // The installed finder (not owned), or null.
    [[nodiscard]] static ProgramWindows* instance();
    static void install(ProgramWindows* windows);
};

} // namespace ostrel
