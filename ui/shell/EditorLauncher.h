#pragma once
// Opens a file in the user's editor: the program of the "Editor Path" preference, else the
// desktop's opener for the file. The program is started with the file as its one argument,
// never through a shell, so no character of a path can become a command.

#include <QString>
#include <QStringList>

#include <string>

namespace ostrel::editor {

inline constexpr const char* DESKTOP_OPENER = "xdg-open";

struct Command {
    QString program;
    QStringList arguments;
};

[[nodiscard]] Command commandFor(const std::wstring& editorPath, const std::wstring& file);
// Starts the editor without waiting for it; false (logged) when it could not be started.
bool openInEditor(const std::wstring& editorPath, const std::wstring& file);

} // namespace ostrel::editor
