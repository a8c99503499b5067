/*
 * Picks the program that opens a file and starts it detached, so the editor lives on after this
 * program ends.
 */
#include "ui/shell/EditorLauncher.h"

#include "base/Logging.h"

#include <QProcess>

namespace ostrel::editor {

namespace {

log4cpp::Category& appUtilsLog = logCategory("AppUtils");

} // namespace

Command commandFor(const std::wstring& editorPath, const std::wstring& file)
{
    // A path of blanks alone counts as no preference and leads to the desktop's opener.
    const QString editor = QString::fromStdWString(editorPath).trimmed();
    return { editor.isEmpty() ? QString::fromLatin1(DESKTOP_OPENER) : editor, { QString::fromStdWString(file) } };
}

bool openInEditor(const std::wstring& editorPath, const std::wstring& file)
{
    const Command command = commandFor(editorPath, file);
    if (QProcess::startDetached(command.program, command.arguments))
        return true;
    // Reports only a failed start; how the editor ends later is not seen here.
    logError(appUtilsLog, L"Unable to start the editor %s for %s", command.program.toStdWString(), file);
    return false;
}

} // namespace ostrel::editor
