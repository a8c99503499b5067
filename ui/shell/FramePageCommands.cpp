#include "ui/shell/FramePageCommands.h"

#include "app/shell/DocumentHints.h"
#include "app/shell/PageSourceCommands.h"
#include "app/shell/SelectionAssertionCommand.h"
#include "core/engine/EngineStates.h"
#include "core/engine/PlayDocument.h"
#include "core/engine/ScriptEngine.h"
#include "ui/shell/CommandTable.h"
#include "ui/shell/EditorHost.h"

#include <QGuiApplication>
#include <QWidget>

namespace ostrel {

using namespace commands;

FramePageCommands::FramePageCommands(QWidget& window, PlayDocument& document, RecordingHost& recording,
    SaveHost& saving, SourceMonitors& monitors, EditorHost& editor)
    : QObject(&window)
    , m_document(document)
    , m_recording(recording)
    , m_saving(saving)
    , m_monitors(monitors)
    , m_editor(editor)
{
}

void FramePageCommands::registerCommands(const Register& on)
{
    // Always offered, as Add Variable Setter for Selection: without a recording step, a page or a
    // selection they say so or do nothing.
    on(ADD_ASSERTION_FOR_SELECTION,
        [this] {
            // The Shift key turns the assertion round, as Add Inverse Assertion does.
            addAssertion(QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ShiftModifier));
        },
        {});
    on(ADD_INVERSE_ASSERTION_FOR_SELECTION, [this] { addAssertion(true); }, {});

    const auto sources = [this] {
        return PageSourceCommands(
            m_document, m_saving, m_monitors, [this](const std::wstring& url) { m_editor.editSource(nullptr, url); });
    };
    on(EDIT_PAGE_SOURCE, [sources] { static_cast<void>(sources().editPageSource(PageSourceCommands::Monitor::No)); },
        {});
    on(EDIT_AND_MONITOR_PAGE_SOURCE,
        [this, sources] {
            static_cast<void>(sources().editPageSource(PageSourceCommands::Monitor::Yes));
            // The request now replays whenever its file changes: such replays are not to be recorded.
            ScriptEngine& engine = *m_document.getScriptEngine();
            if (engine.isRecording())
                engine.getCurrentState().stop();
            m_document.updateViews(hints::GENERAL_REFRESH, nullptr);
        },
        {});
    on(MONITOR_PAGE_SOURCES, [sources] { static_cast<void>(sources().monitorPageSources()); }, {});
}

void FramePageCommands::addAssertion(bool inverse)
{
    static_cast<void>(
        SelectionAssertionCommand(m_document, m_recording)
            .run(inverse ? SelectionAssertionCommand::Inverse::Yes : SelectionAssertionCommand::Inverse::No));
}

} // namespace ostrel
