#include "platform/screen/WindowlessFonts.h"

#include "base/Logging.h"
#include "platform/screen/ScreenModule.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>

#include <string>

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
    std::unique_ptr<GuiApplication> application; // in the screen module, which holds Qt Gui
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
    fonts->m_impl->application = screenModule().startOffscreen();
    return fonts;
}

} // namespace ostrel::screen
