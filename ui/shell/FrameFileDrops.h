#pragma once
// Files dropped on the main window: the first local file of the drop is opened as the script, as
// File > Open would open it (after the question about unsaved changes); other dropped data, and
// drops while the script may not be replaced, are refused. Widgets that take drops of their own
// (the script tree, the browser view) keep them. A child of the window; GUI thread only.

#include <QObject>

#include <functional>
#include <optional>
#include <string>

class QMimeData;
class QWidget;

namespace ostrel {

class FrameFileDrops : public QObject {
    Q_OBJECT
public:
    using Open = std::function<bool(const std::wstring& path)>;
    // Whether the script may be replaced now (not playing, unsaved changes kept or let go).
    using MayReplace = std::function<bool()>;

    FrameFileDrops(QWidget& window, Open open, MayReplace mayReplace);

    // The file a drop of that data would open: its first local file; none when it holds none.
    [[nodiscard]] static std::optional<std::wstring> fileOf(const QMimeData& data);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Open m_open;
    MayReplace m_mayReplace;
};

} // namespace ostrel
