#pragma once
// Waiting for a program a test started (ostrel, ostrun, a server, a child test on an X server) to
// end, within a bound scaled to where the test runs (tests/support/TestBounds.h). When the bound
// runs out, the test's output says what the program was doing: its last output and the stack of
// each of its threads (through gdb, when it is installed), so a run that hung on a busy machine can
// be told from one that was only slow.

#include "tests/support/TestBounds.h"

#include <QByteArray>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>

#include <chrono>
#include <iostream>
#include <string_view>

namespace ostrel::test {

// The last part of a program's output, at most `most` bytes.
inline QByteArray programOutputTail(QProcess& process, qsizetype most = 4000)
{
    const QByteArray output = process.readAllStandardOutput() + process.readAllStandardError();
    return output.size() > most ? output.right(most) : output;
}

// Prints what the running program is doing: its last output and its threads' stacks.
inline void reportWhatTheProgramDoes(QProcess& process, std::string_view what)
{
    std::cerr << "--- " << what << " (process " << process.processId() << ") is still running; its last output:\n"
              << programOutputTail(process).toStdString() << "\n";
    const QString gdb = QStandardPaths::findExecutable(QStringLiteral("gdb"));
    if (gdb.isEmpty() || process.state() != QProcess::Running) {
        std::cerr << "--- (no gdb: no stacks)\n";
        return;
    }
    QProcess stacks;
    stacks.setProcessChannelMode(QProcess::MergedChannels);
    stacks.start(gdb,
        { QStringLiteral("-p"), QString::number(process.processId()), QStringLiteral("-batch"), QStringLiteral("-ex"),
            QStringLiteral("thread apply all bt 12") });
    if (!stacks.waitForFinished(30000))
        stacks.kill();
    std::cerr << "--- its threads:\n" << programOutputTail(stacks, 20000).toStdString() << "\n";
}

// Whether the program ended within the scaled bound; when not, its doings are reported (it keeps running).
inline bool waitForProgramEnd(QProcess& process, std::chrono::milliseconds bound, std::string_view what)
{
    if (process.waitForFinished(static_cast<int>(scaled(bound).count())))
        return true;
    if (process.state() != QProcess::NotRunning)
        reportWhatTheProgramDoes(process, what);
    return false;
}

} // namespace ostrel::test
