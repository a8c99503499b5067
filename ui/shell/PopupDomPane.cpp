#include "ui/shell/PopupDomPane.h"

#include "ui/browser/CBrowserView.h"
#include "ui/shell/CPopupFrame.h"
#include "ui/shell/CommandTable.h"
#include "ui/shell/FrameCommands.h"
#include "ui/shell/FrameDomPage.h"
#include "core/engine/PlayDocument.h"
#include "base/Logging.h"

#include <QAction>
#include <QPointer>

#include <log4cpp/Category.hh>

namespace ostrel {

namespace {

log4cpp::Category& popupDomPaneLog = logCategory("PopupDomPane");

} // namespace

const int PopupDomPane::COMMANDS[2] = { commands::DOM_WINDOW, commands::OPEN_LOWER_PANE };

void PopupDomPane::equip(const Window& window, CPopupFrame& popupFrame, CBrowserView& popup)
{
    // The pane goes with the popup's frame, which goes with the popup, and every popup goes
    // before the window's views.
    QPointer<CBrowserView> inspected(&popup);
    popupFrame.setPaneFactory([window, inspected](QWidget* parent) -> QWidget* {
        if (!inspected || !parent)
            return nullptr;
        return makePopupDomPane(window.document, window.recording, window.editor, window.views, window.settings,
            window.gate, *inspected, *parent);
    });
    // The tester working in the popup reaches the window's DOM commands by their keys there too.
    for (const int id : COMMANDS) {
        const QAction* command = window.commands.action(id);
        if (!command || command->shortcuts().isEmpty())
            continue;
        auto* key = new QAction(&popupFrame);
        key->setObjectName(QStringLiteral("command%1").arg(id));
        key->setShortcuts(command->shortcuts());
        key->setShortcutContext(Qt::WindowShortcut);
        popupFrame.addAction(key);
        QObject::connect(key, &QAction::triggered, key, [&commands = window.commands, id] { commands.request(id); });
    }
}

bool PopupDomPane::toggleActive(PlayDocument& document, bool keepOpen)
{
    auto* view = dynamic_cast<CBrowserView*>(document.getActiveBrowser());
    auto* popupFrame = view ? qobject_cast<CPopupFrame*>(view->popupWindow()) : nullptr;
    // A popup stays the active browser while the tester goes back to the main window: the
    // window's own pane is meant then.
    if (!popupFrame || !popupFrame->isActiveWindow())
        return false;
    logDebug(popupDomPaneLog, L"Toggling the DOM pane of the popup window");
    popupFrame->toggleDomPane(keepOpen);
    return true;
}

} // namespace ostrel
