// The main window's commands that make script items from the text selected in the browser view.
#include "ui/shell/MainFrame.h"

#include "app/shell/OstrelDoc.h"
#include "app/shell/SelectionSetterCommand.h"
#include "ui/shell/CommandTable.h"
#include "ui/shell/FrameBrowserCommands.h"
#include "ui/shell/FrameClipboard.h"
#include "ui/shell/FrameKeyCommands.h"
#include "ui/shell/FramePageCommands.h"

namespace ostrel {

void CMainFrame::registerSelectionCommands()
{
    // Always offered, as the other commands of the Tools menu that read the page: without a
    // recording step it does nothing, and a selection it cannot capture is reported.
    on(commands::ADD_VARIABLE_SETTER_FOR_SELECTION, [this] {
        if (SelectionSetterCommand(*m_document, m_document->record(), *m_document).run())
            refreshViews();
    });
    // Assertions from the selection and the page's sources: a collaborator, a child of the window.
    (new FramePageCommands(*this, *m_document, m_document->record(), *m_document, m_document->sourceMonitors(), *this))
        ->registerCommands([this](int id, std::function<void()> run, std::function<bool()> enabled) {
            on(id, std::move(run), std::move(enabled));
        });
    // The address bar, cookies, form capture and templates: another collaborator.
    (new FrameBrowserCommands(*this, *m_document, m_document->record(), *m_browserPane))
        ->registerCommands(
            [this](int id, std::function<void()> run, std::function<bool()> enabled, std::function<bool()> checked) {
                on(id, std::move(run), std::move(enabled), std::move(checked));
            });
    // Cut, Copy and Paste of the menu and tool bar: on the focused editor, view or the tree.
    auto clipboard = std::make_shared<FrameClipboard>(*this, [this] { return m_scriptTree; });
    on(commands::EDIT_CUT, [clipboard] { clipboard->run(FrameClipboard::Operation::Cut); });
    on(commands::EDIT_COPY, [clipboard] { clipboard->run(FrameClipboard::Operation::Copy); });
    on(commands::EDIT_PASTE, [clipboard] { clipboard->run(FrameClipboard::Operation::Paste); });
    // Alt+D, Ctrl+R and the tool bar's Timing Report: another collaborator.
    (new FrameKeyCommands(*this, *m_document, m_document->record(), *m_browserPane, *m_lowerPane, *m_reports))
        ->registerCommands([this](int id, std::function<void()> run) { on(id, std::move(run)); });
}

} // namespace ostrel
