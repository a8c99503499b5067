// The main window's commands that reach outside the program: Schedule Execution (through `at`),
// Check for Updates and the first-start notification (the update server, only with the user's
// consent), and the tutorial page of the local help.
#include "ui/shell/MainFrame.h"

#include "app/shell/OstrelDoc.h"
#include "app/shell/PreferenceTable.h"
#include "app/shell/Preferences.h"
#include "app/shell/UpdateCheck.h"
#include "base/Logging.h"
#include "core/engine/ScriptEngine.h"
#include "core/model/MiscUtils.h"
#include "core/model/Version.h"
#include "platform/settings/Settings.h"
#include "ui/shell/CommandTable.h"
#include "ui/shell/ShellTexts.h"
#include "ui/shell/StartupSettings.h"
#include "ui/shell/UpdateRequests.h"

#include <QDesktopServices>
#include <QUrl>

#include <ctime>

namespace ostrel {

namespace {

// "Settings"/"Ping": when the first-start notification went out (seconds since 1970, cut to 32
// bits); 0 while it has not.
constexpr std::wstring_view PING = L"Ping";

constexpr std::wstring_view UPDATE_CONSENT
    = L"Checking for updates contacts the update server %s.\r\n\r\nCheck now? (Preferences, General, can allow it "
      L"for good.)";
constexpr std::wstring_view NO_UPDATE_SERVER
    = L"No update server is set: enter its address on the General page of the preferences.";

} // namespace

// Makes the update and schedule helpers before binding the commands, because the run and enabled
// callbacks below dereference them when they are called. The other schedule methods of the window
// rely on the same order.
void CMainFrame::registerServiceCommands()
{
    using namespace commands;
    ScriptEngine& engine = m_document->getEngine();
    m_updates = new UpdateRequests(this);
    m_schedule = std::make_unique<FrameSchedule>(*this, *m_document, log, [this] { updateCommands(); });
    // Offered only while no script plays and no earlier schedule is still pending. The engine is
    // captured by reference, so it has to live as long as the command can be asked for its state.
    on(
        SCHEDULE, [this] { createSchedule(); },
        [this, &engine] { return !engine.isPlaying() && !isSchedulePending(); });
    on(
        CHECK_FOR_UPDATES, [this] { checkForUpdates(); }, [this] { return m_updates->pending() == 0; });
    on(TUTORIAL, [this] { static_cast<void>(showTutorial()); });
}

// Only hands the paths on, so it needs the schedule helper that registerServiceCommands() makes;
// the same holds for the three forwarding methods that follow.
void CMainFrame::setSchedulePrograms(std::filesystem::path at, std::filesystem::path program)
{
    m_schedule->setPrograms(std::move(at), std::move(program));
}

void CMainFrame::setScheduleAsker(ScheduleAsker asker) { m_schedule->setAsker(std::move(asker)); }

bool CMainFrame::isSchedulePending() const { return m_schedule->isPending(); }

void CMainFrame::createSchedule() { m_schedule->create(); }

// Goes from the stored server address through the user's consent to the request, whose callback
// shows the result. The user gets a message for a missing server, a failed check, an equal version
// and a newer one; declining the question ends it silently.
void CMainFrame::checkForUpdates()
{
    const std::wstring server = m_preferences.getString(prefs::UPDATE_SERVER);
    if (server.empty()) {
        static_cast<void>(
            MiscUtils::showMessage(std::wstring(NO_UPDATE_SERVER), MessageStyle::OK | MessageStyle::ICON_INFORMATION));
        return;
    }
    // A stored value other than 0 skips the question. With 0 it is asked on each check, since a
    // Yes here is not written back to the preferences.
    if (m_preferences.getInt(prefs::UPDATE_CHECKS, 0) == 0
        && MiscUtils::showMessage(format(UPDATE_CONSENT, server), MessageStyle::YES_NO | MessageStyle::ICON_QUESTION)
            != IDYES)
        return;
    // The server is captured by value, because the callback also needs it for the download address
    // and must not depend on this function's local variable.
    m_updates->checkVersion(server, [this, server](std::optional<long long> code, const std::wstring& error) {
        updateCommands();
        if (!code) {
            logError(log, L"Unable to check for the latest version: %s", error);
            static_cast<void>(MiscUtils::showMessage(
                std::wstring(updates::CHECK_FAILED), MessageStyle::OK | MessageStyle::ICON_ERROR));
            return;
        }
        // An equal or lower code counts as up to date: with a built-in code of N, an answer of N
        // or N - 1 ends here, and N + 1 goes on to the offer.
        if (*code <= FORMAT_VERSION_CODE) {
            static_cast<void>(MiscUtils::showMessage(
                std::wstring(updates::UP_TO_DATE), MessageStyle::OK | MessageStyle::ICON_INFORMATION));
            return;
        }
        const std::wstring text = format(updates::UPDATE_AVAILABLE, MiscUtils::versionCodeToString(FORMAT_VERSION_CODE),
            MiscUtils::versionCodeToString(static_cast<long>(*code)));
        if (MiscUtils::showMessage(text, MessageStyle::YES_NO | MessageStyle::ICON_INFORMATION) == IDYES)
            QDesktopServices::openUrl(QUrl(QString::fromStdString(updates::serverUrl(server, updates::DOWNLOAD_PATH))));
    });
    // The command is enabled by the number of pending requests, so its state is evaluated again
    // once the request has been handed over, and once more at the start of the callback.
    updateCommands();
}

// Sends the notification at most once per stored stamp: any value other than 0 ends the method at
// once. Without consent or a server address it leaves before writing the stamp, which is what
// keeps the next start eligible.
void CMainFrame::startPingIfAllowed()
{
    if (m_settings.getInt(settings::SECTION_SETTINGS, PING, 0) != 0)
        return;
    const std::wstring server = m_preferences.getString(prefs::UPDATE_SERVER);
    if (m_preferences.getInt(prefs::UPDATE_CHECKS, 0) == 0 || server.empty())
        return; // not without the user's consent: asked again at the next start
    // The stamp is stored before the request goes out, and nothing here takes it back, so a ping
    // that gets no answer is not repeated at the next start.
    m_settings.setInt(
        settings::SECTION_SETTINGS, PING, static_cast<int>(static_cast<std::uint32_t>(std::time(nullptr))));
    // A failure to write the settings is only logged and the ping is still sent; a start must not
    // end over it.
    try {
        m_settings.sync();
    } catch (const std::exception& e) {
        logError(log, L"%s", fromUtf8(e.what()));
    }
    m_updates->ping(server);
}

bool CMainFrame::showTutorial() { return showHelpPage("tutorial.html", tr("Ostrel Tutorial")); }

} // namespace ostrel
