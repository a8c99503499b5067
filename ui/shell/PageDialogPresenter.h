#pragma once
// How the main window shows the message boxes of its pages (and of their popups) that no script
// answers: while recording, and while the tester browses, the tester answers them. Alerts and
// confirms go through the program's message presenter, a prompt through an input dialog over the
// view. GUI thread only.

#include "ui/browser/PageDialog.h"

class QWidget;

namespace ostrel {

class PageDialogPresenter {
public:
    // Shows the box modally over `parent` and gives the tester's answer.
    [[nodiscard]] static PageDialogAnswer present(QWidget* parent, const PageDialog& dialog);
};

} // namespace ostrel
