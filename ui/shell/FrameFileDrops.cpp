#include "ui/shell/FrameFileDrops.h"

#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QTimer>
#include <QUrl>
#include <QWidget>

namespace ostrel {

FrameFileDrops::FrameFileDrops(QWidget& window, Open open, MayReplace mayReplace)
    : QObject(&window)
    , m_open(std::move(open))
    , m_mayReplace(std::move(mayReplace))
{
    window.setAcceptDrops(true);
    window.installEventFilter(this);
}

std::optional<std::wstring> FrameFileDrops::fileOf(const QMimeData& data)
{
    // Only the first item of the drop counts, as a file or not at all.
    const QList<QUrl> urls = data.hasUrls() ? data.urls() : QList<QUrl> {};
    if (urls.isEmpty() || !urls.front().isLocalFile() || urls.front().toLocalFile().isEmpty())
        return std::nullopt;
    return urls.front().toLocalFile().toStdWString();
}

bool FrameFileDrops::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto& drag = static_cast<QDragMoveEvent&>(*event);
        if (drag.mimeData() && fileOf(*drag.mimeData()))
            drag.acceptProposedAction();
        else
            drag.ignore();
        return true;
    }
    case QEvent::Drop: {
        auto& drop = static_cast<QDropEvent&>(*event);
        const std::optional<std::wstring> file = drop.mimeData() ? fileOf(*drop.mimeData()) : std::nullopt;
        if (!file) {
            drop.ignore();
            return true;
        }
        drop.acceptProposedAction();
        // Opened once the drag has ended: the questions and messages of opening are modal, and
        // the source of the drag waits for the drop's answer.
        QTimer::singleShot(0, this, [this, path = *file] {
            if (m_mayReplace())
                static_cast<void>(m_open(path));
        });
        return true;
    }
    default:
        return QObject::eventFilter(watched, event);
    }
}

} // namespace ostrel
