#pragma once
// The main window's part in click items: it finds, for the items, the window itself, its script
// tree and the program's shown top-level windows by their titles, and installs itself as the
// program's finder while it lives. A child of the window, which owns it. Answers only on the GUI
// thread (a load-test session's thread finds none).

#include "core/browser/ProgramWindows.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

namespace ostrel {

class FrameClickWindows : public QObject, public ProgramWindows {
public:
    FrameClickWindows(QWidget& window, QWidget& scriptTree);
    ~FrameClickWindows() override;

    [[nodiscard]] std::unique_ptr<ClickWindow> find(Window window) override;
    [[nodiscard]] std::unique_ptr<ClickWindow> findTitled(const std::wstring& title) override;

private:
    QPointer<QWidget> m_window;
    QPointer<QWidget> m_scriptTree;
};

} // namespace ostrel
