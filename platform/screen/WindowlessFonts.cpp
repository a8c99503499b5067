#include "platform/screen/WindowlessFonts.h"

#include "base/Logging.h"

#include <QDir>
#include <QGuiApplication>
#include <QLibraryInfo>

#include <string>
#include <vector>

namespace ostrel::screen {

namespace {

log4cpp::Category& windowlessFontsLog = logCategory("WindowlessFonts");

// The console's output is the program's own: Qt's remarks go to the log.
void toLog(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    const std::wstring text = message.toStdWString();
    switch (type) {
    case QtDebugMsg:
        logDebug(windowlessFontsLog, L"%s", text);
        break;
    case QtInfoMsg:
        logInfo(windowlessFontsLog, L"%s", text);
        break;
    default:
        logWarn(windowlessFontsLog, L"%s", text);
        break;
    }
}

bool offscreenPlatformInstalled()
{
    const QDir platforms(QLibraryInfo::path(QLibraryInfo::PluginsPath) + QStringLiteral("/platforms"));
    return !platforms.entryList({ QStringLiteral("*qoffscreen*") }, QDir::Files).isEmpty();
}

} // namespace

struct WindowlessFonts::Impl {
    // Qt keeps the references: the arguments live as long as the application object. They are
    // the program's name and the platform only, so that no option of the program is taken for
    // one of Qt's.
    std::vector<std::string> arguments { "ostrun", "-platform", "offscreen" };
    std::vector<char*> argv;
    int argc = 0;
    std::unique_ptr<QGuiApplication> application;
};

WindowlessFonts::WindowlessFonts()
    : m_impl(std::make_unique<Impl>())
{
}

WindowlessFonts::~WindowlessFonts()
{
    m_impl->application.reset();
    qInstallMessageHandler(nullptr);
}

void WindowlessFonts::sendQtMessagesToLog() { qInstallMessageHandler(toLog); }

std::unique_ptr<WindowlessFonts> WindowlessFonts::start()
{
    if (QCoreApplication::instance() || !offscreenPlatformInstalled())
        return nullptr;
    sendQtMessagesToLog();
    std::unique_ptr<WindowlessFonts> fonts(new WindowlessFonts());
    Impl& impl = *fonts->m_impl;
    for (std::string& argument : impl.arguments)
        impl.argv.push_back(argument.data());
    impl.argv.push_back(nullptr);
    impl.argc = static_cast<int>(impl.arguments.size());
    impl.application = std::make_unique<QGuiApplication>(impl.argc, impl.argv.data());
    return fonts;
}

} // namespace ostrel::screen
