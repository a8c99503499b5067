/*
 * Starts the program as a child process with a changed environment, then connects the test to the
 * same private bus and waits until the child's service name is registered. Only then is the D-Bus
 * interface made, so a constructed object can take calls at once; each failure on the way there
 * throws. Tests call through that interface, poll for the end of play, and on destruction the
 * connection goes first and a child still running is killed.
 */
#pragma once
// The real ostrel program on a session bus of the test's own, driven through its automation
// object as another program of the user drives it: the program is started with its settings and
// data in a folder of the test (its home too), on the offscreen display, and the test talks to it
// over that bus by the program's per-process name.

#include "tests/support/TestBounds.h"
#include "tests/support/PrivateSessionBus.h"
#include "tests/support/TestLabels.h"
#include "tests/support/TestSupport.h"
#include "ui/automation/AutomationBus.h"
#include "ui/automation/OstrelAutomation.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusReply>
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>

#include <memory>
#include <stdexcept>

namespace ostrel::test {

class AutomatedProgram {
public:
    static constexpr int START_TIMEOUT_MS = 60000;

    // Only paths are copied from home, but its folder is deleted when home is destroyed, so home
    // must outlive this object.
    explicit AutomatedProgram(const TempDir& home, const QStringList& arguments = { QStringLiteral("-nosplash") })
        : m_connectionName(QStringLiteral("automation-test-%1").arg(++s_connections))
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(
            QStringLiteral("XDG_CONFIG_HOME"), QString::fromStdString((home.path() / "config").string()));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), QString::fromStdString((home.path() / "data").string()));
        environment.insert(QStringLiteral("HOME"), QString::fromStdString(home.path().string()));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QString::fromStdString(m_bus.address()));
        // A value inherited from the tester's shell would have the child open a DevTools port.
        environment.remove(QStringLiteral("QTWEBENGINE_REMOTE_DEBUGGING"));
        environment.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
        // Replaces inherited flags, unlike prepareWebEngine, which keeps those already set.
        environment.insert(QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS"), QStringLiteral("--no-sandbox --disable-gpu"));
        const QString asan = environment.value(QStringLiteral("ASAN_OPTIONS"));
        // Options already set are kept and this one is appended after a colon: "detect_leaks=0"
        // becomes "detect_leaks=0:new_delete_type_mismatch=0".
        environment.insert(QStringLiteral("ASAN_OPTIONS"),
            (asan.isEmpty() ? QString() : asan + QLatin1Char(':')) + QStringLiteral("new_delete_type_mismatch=0"));
        m_process.setProcessEnvironment(environment);
        expectProgramLabel();
        m_process.start(QStringLiteral(OSTREL_PROGRAM), arguments);
        if (!m_process.waitForStarted())
            throw std::runtime_error("ostrel did not start");
        m_connection = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(QString::fromStdString(m_bus.address()), m_connectionName));
        if (!m_connection->isConnected())
            throw std::runtime_error("the test's session bus does not answer");
        // The name is built from the process id, so this has to follow a successful start.
        m_service = AutomationBus::processService(m_process.processId());
        QElapsedTimer waited;
        waited.start();
        // A started process is not yet on the bus, so the name is polled. A child that exits early
        // ends the wait at once, and its standard error goes into the exception.
        while (!m_connection->interface()->isServiceRegistered(m_service).value()) {
            if (waited.elapsed() > scaledMs(START_TIMEOUT_MS) || m_process.state() != QProcess::Running)
                throw std::runtime_error(
                    "ostrel never came on the bus: " + m_process.readAllStandardError().toStdString());
            QTest::qWait(100);
        }
        m_document = std::make_unique<QDBusInterface>(m_service, QString::fromLatin1(AutomationBus::OBJECT_PATH),
            QStringLiteral("org.ostrel.Ostrel2"), *m_connection);
        m_document->setTimeout(scaledMs(START_TIMEOUT_MS));
    }

    AutomatedProgram(const AutomatedProgram&) = delete;
    AutomatedProgram& operator=(const AutomatedProgram&) = delete;

    ~AutomatedProgram()
    {
        // The interface uses the connection, and both must be gone before the name is disconnected
        // for the bus link to close.
        m_document.reset();
        m_connection.reset();
        QDBusConnection::disconnectFromBus(m_connectionName);
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }

    [[nodiscard]] QDBusInterface& document() { return *m_document; }
    [[nodiscard]] QDBusConnection& connection() { return *m_connection; }
    [[nodiscard]] QProcess& process() { return m_process; }
    [[nodiscard]] const QString& service() const { return m_service; }

    // Waits until the program's play has ended (or the time is up); whether it ended.
    bool waitUntilIdle(int timeoutMs = START_TIMEOUT_MS)
    {
        QElapsedTimer waited;
        waited.start();
        // Gives a play requested just before time to begin, since a first answer of "not playing"
        // already counts as ended. With a scaled limit of 200 ms or less the loop never asks, and
        // the result is false.
        QTest::qWait(200);
        while (waited.elapsed() < scaledMs(timeoutMs)) {
            const QDBusReply<bool> playing = m_document->call(QStringLiteral("isPlaying"));
            // An error reply is no sign of the end: polling goes on until the limit.
            if (playing.isValid() && !playing.value())
                return true;
            QTest::qWait(200);
        }
        return false;
    }

    // The program's standard error so far.
    [[nodiscard]] std::string errors() { return m_process.readAllStandardError().toStdString(); }

private:
    // Makes each connection name unique in the test process; connectToBus with a name in use would
    // return the existing connection, to another object's bus.
    static inline int s_connections = 0;
    // Declared before the process and the connection, so it is destroyed after them.
    PrivateSessionBus m_bus;
    QString m_connectionName;
    QProcess m_process;
    std::unique_ptr<QDBusConnection> m_connection;
    std::unique_ptr<QDBusInterface> m_document;
    QString m_service;
};

} // namespace ostrel::test
