// ostrel: the desktop program. Opens the script named on the command line (or a new one), shows
// the main window and, when asked, plays the script and exits on its own.
#include "app/loadtest/FolderCleanup.h"
#include "core/model/OstrelCommandLine.h"
#include "core/model/Version.h"
#include "ui/shell/OstrelApplication.h"
#include "ui/shell/ShellStartup.h"
#include "ui/shell/ViewGraphics.h"
#include "ui/shell/ViewSandbox.h"

#include <QTextStream>

#include <iostream>

namespace {

int runProgram(
    int argc, char* argv[], const ostrel::startup::ViewSandbox& sandbox, const ostrel::startup::ViewGraphics& graphics)
{
    // The embedded browser view shares its OpenGL context with the windows (when they have one).
    if (!graphics.software)
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    ostrel::OstrelApplication app(argc, argv);
    ostrel::OstrelApplication::setOrganizationName(QStringLiteral("Ostrel Software"));
    ostrel::OstrelApplication::setApplicationName(QStringLiteral("Ostrel"));
    ostrel::OstrelApplication::setApplicationVersion(QString::fromLatin1(ostrel::VERSION_TEXT));
    const QStringList arguments = ostrel::OstrelApplication::arguments();
    if (arguments.contains(QStringLiteral("--version"))) {
        QTextStream(stdout) << "Ostrel " << ostrel::VERSION_TEXT << Qt::endl;
        return 0;
    }
    std::vector<std::wstring> parameters;
    for (qsizetype i = 1; i < arguments.size(); ++i)
        parameters.push_back(arguments[i].toStdWString());
    ostrel::OstrelCommandLine commandLine(&std::cerr);
    commandLine.parse(parameters);

    int code = ostrel::ShellStartup::EXIT_OK;
    try {
        ostrel::ShellStartup startup(std::move(commandLine));
        startup.setViewSandbox(sandbox);
        startup.setViewGraphics(graphics);
        if (const auto ended = startup.start())
            return *ended;
        code = ostrel::OstrelApplication::exec();
    } catch (const std::exception& e) {
        std::cerr << "Ostrel could not start: " << e.what() << std::endl;
        return 1;
    }
    return code;
}

} // namespace

int main(int argc, char* argv[])
{
    ostrel::prepareFolderCleanup();
    // Before Qt WebEngine exists: it reads its sandbox switch once, when it starts.
    const ostrel::startup::ViewSandbox sandbox = ostrel::startup::decideViewSandbox();
    ostrel::startup::reportUnexpectedExit(sandbox);
    // Before the application object too: Qt chooses how windows draw when it starts.
    const ostrel::startup::ViewGraphics graphics = ostrel::startup::decideViewGraphics();
    ostrel::startup::applyViewGraphics(graphics);
    const int code = runProgram(argc, argv, sandbox, graphics);
    ostrel::startup::markOrderlyExit();
    return code;
}
