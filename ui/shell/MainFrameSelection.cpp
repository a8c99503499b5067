// The main window's commands that make script items from the text selected in the browser view.
#include "ui/shell/MainFrame.h"

#include "app/shell/SelectionSetterCommand.h"
#include "ui/shell/CommandTable.h"

namespace ostrel {

void CMainFrame::registerSelectionCommands()
{
    // Always offered, as the other commands of the Tools menu that read the page: without a
    // recording step it does nothing, and a selection it cannot capture is reported.
    on(commands::ADD_VARIABLE_SETTER_FOR_SELECTION, [this] {
        if (SelectionSetterCommand(*m_document).run())
            refreshViews();
    });
}

} // namespace ostrel
